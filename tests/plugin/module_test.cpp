// The module state on its own (the plugin core, linked into the test): what module start creates, that a second
// start keeps it, and that the end frees it except when the process is ending.
#include <gtest/gtest.h>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "plugin/module.h"

namespace {

TEST(Module, StartCreatesTheStateAndEndFreesItUnlessTheProcessEnds) {
  ASSERT_TRUE(xt::plugin::ModuleStart());
  xt::plugin::ModuleState* module = xt::plugin::Module();
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->hostApi, nullptr);
  ASSERT_NE(module->bot, nullptr);
  ASSERT_NE(module->catalogue, nullptr);
  EXPECT_EQ(module->catalogue->NameAt(14), xt::host::Utf8ToCp936("上传群图片")) << "the catalogue is filled at start";
  EXPECT_EQ(module->hostApi->HostInitialising(), 0);
  EXPECT_TRUE(module->lastInfoText.empty());

  EXPECT_TRUE(xt::plugin::ModuleStart());
  EXPECT_EQ(xt::plugin::Module(), module) << "a second start keeps the state";

  // At process end (DLL_PROCESS_DETACH with a non-null reserved argument) nothing is freed.
  xt::plugin::ModuleEnd(true);
  EXPECT_EQ(xt::plugin::Module(), module);

  // The registration keeps its text in the state until the next call.
  xt::host::ResetStandIns();
  std::string description = xt::host::ApiDescription();
  const char* reply = xt::plugin::Initialise(description.c_str(), "module-key");
  EXPECT_EQ(reply, module->lastInfoText.c_str());
  EXPECT_NE(std::string(reply).find("\"sdkv\":\"3.6.4\""), std::string::npos);
  xt::host::ResetStandIns();

  xt::plugin::ModuleEnd(false);
  EXPECT_EQ(xt::plugin::Module(), nullptr);
  EXPECT_STREQ(xt::plugin::Initialise(nullptr, nullptr), "") << "without its state the export answers the empty text";
  xt::plugin::ModuleEnd(false);  // nothing left to free
}

}  // namespace
