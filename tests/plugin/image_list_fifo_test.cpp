// An img.txt that is a FIFO, through the built library as a host loads it: the enable and a trigger both return at
// once, and nothing is downloaded, uploaded or sent (a plain open of a FIFO without a writer waits for ever).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/special_files.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ImageListFifo, TheEnableAndATriggerDoNotWait) {
  xt::test::TemporaryDirectory data;
  std::string folder = xt::test::FifoFolder(data);
  ASSERT_FALSE(folder.empty()) << "no FIFO (under Wine ctest's fixture special_files makes it)";
  std::string fifo = xt::test::JoinPath(folder, xt::test::kFifoName);

  xt::test::LoadedPlugin plugin;
  ASSERT_TRUE(plugin.loaded()) << plugin.path();
  xt::host::ResetStandIns();
  xt::host::SetPluginDataDirectory(xt::test::JoinPath(folder, ""));
  std::string description = xt::host::ApiDescription();
  plugin.Initialise(description.c_str(), "fifo-key");
  ASSERT_NE(plugin.callbacks().enable, nullptr);
  ASSERT_NE(plugin.callbacks().groupMessage, nullptr);

  int32_t enabled = -1;
  EXPECT_TRUE(xt::test::FinishesWithin(std::chrono::seconds(5), fifo, [&] { enabled = plugin.callbacks().enable(); }))
      << "the enable waited on the FIFO";
  EXPECT_EQ(enabled, 0);

  std::string keyword = xt::host::Utf8ToCp936("星糖");
  XtGroupMessageEvent event{};
  event.senderAccount = 10001;
  event.botAccount = 20002;
  event.groupNumber = 30003;
  event.compareAccount = 40004;
  event.messageContent = keyword.c_str();
  int32_t handled = -1;
  EXPECT_TRUE(xt::test::FinishesWithin(std::chrono::seconds(5), fifo,
                                       [&] { handled = plugin.callbacks().groupMessage(&event); }))
      << "the trigger waited on the FIFO";
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(xt::host::RecordedCallsTo("上传群图片").empty());
  EXPECT_TRUE(xt::host::RecordedCallsTo("发送群消息").empty());
  xt::host::ResetStandIns();
}

}  // namespace
