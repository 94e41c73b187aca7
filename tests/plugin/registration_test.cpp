// Registration through the built library, loaded as a host loads it, with the recording stand-in host: the exact
// information text, the empty arguments, repeated calls, and the host that is still initialising.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "platform/files.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/test_paths.h"

namespace {

xt::host::Answer IntegerAnswer(int64_t value) {
  xt::host::Answer answer;
  answer.integer = value;
  return answer;
}

using xt::host::Utf8ToCp936;
using xt::test::IntegerMember;
using xt::test::LoadedPlugin;

// The six callback members, in the order the reply writes them.
const char* const kCallbackKeys[] = {XtKeyGroupMessage, XtKeyPrivateMessage, XtKeySettings,
                                     XtKeyFrameworkEvent, XtKeyEnable, XtKeyDisable};

// The information text byte for byte, with the callback addresses the reply holds (which the test cannot know
// beforehand); the addresses themselves are checked by calling them.
std::string ExpectedReply(const std::string& reply) {
  std::string expected = Utf8ToCp936(
      R"({"sdkv":"3.6.4","appname":"星糖","author":"墨川","describe":"星糖","appv":"1.0.0","data":{"needapilist":{)"
      R"("输出日志":{"state":"1","safe":"1","desc":"测试用"},)"
      R"("发送群消息":{"state":"1","safe":"1","desc":"测试用"},)"
      R"("上传群图片":{"state":"1","safe":"1","desc":"测试用"}}})");
  for (const char* key : kCallbackKeys) {
    std::optional<int64_t> value = IntegerMember(reply, key);
    expected += ",\"" + std::string(key) + "\":" + (value ? std::to_string(*value) : std::string("<missing>"));
  }
  return expected + "}";
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    xt::host::ResetStandIns();
    xt::host::SetPluginDataDirectory(xt::test::JoinPath(data_.path(), ""));
    ASSERT_TRUE(plugin_.loaded()) << plugin_.path();
    runListExisted_ = xt::platform::PathExists(runList_);
  }
  // An enable without a reachable host creates img.txt in the run directory; it is removed again.
  void TearDown() override {
    xt::host::ResetStandIns();
    if (!runListExisted_) xt::platform::DeleteFileAt(runList_);
  }

  std::string runList_ = xt::test::JoinPath(xt::test::BinDirectory(), "img.txt");
  bool runListExisted_ = false;

  xt::test::TemporaryDirectory data_;
  LoadedPlugin plugin_;
};

TEST_F(Registration, TheInformationTextByteForByte) {
  std::string reply = plugin_.Initialise(xt::host::ApiDescription().c_str(), "registration-key");
  EXPECT_EQ(reply, ExpectedReply(reply));

  // The addresses are distinct, non-zero integers (not strings), and each is the callback its key names.
  std::vector<int64_t> seen;
  for (const char* key : kCallbackKeys) {
    std::optional<int64_t> value = IntegerMember(reply, key);
    ASSERT_TRUE(value.has_value()) << key;
    EXPECT_NE(*value, 0) << key;
    for (int64_t other : seen) EXPECT_NE(*value, other) << key;
    seen.push_back(*value);
  }
  const xt::test::PluginCallbacks& callbacks = plugin_.callbacks();
  XtGroupMessageEvent group{};
  XtPrivateMessageEvent privateMessage{};
  XtFrameworkEvent framework{};
  EXPECT_EQ(callbacks.groupMessage(&group), 0);
  EXPECT_EQ(callbacks.privateMessage(&privateMessage), 0);
  EXPECT_EQ(callbacks.frameworkEvent(&framework), 0);
  EXPECT_EQ(callbacks.settings(), 0);
  EXPECT_EQ(callbacks.disable(), 0);
  EXPECT_TRUE(xt::host::RecordedCallsTo("取插件数据目录").empty()) << "only the enable callback asks for the folder";
  EXPECT_EQ(callbacks.enable(), 0);
  EXPECT_EQ(xt::host::RecordedCallsTo("取插件数据目录").size(), 1u);

  // Registration asked the host exactly one thing, with the key.
  std::vector<xt::host::RecordedCall> asked = xt::host::RecordedCallsTo("框架正在初始化");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].key, "registration-key");
  EXPECT_FALSE(asked[0].keyNull);
}

TEST_F(Registration, NullArgumentsBindNothingAndBuildTheUsualText) {
  std::string reply = plugin_.Initialise(nullptr, nullptr);
  EXPECT_EQ(reply, ExpectedReply(reply));
  // No API could be reached: not even "框架正在初始化", and the enable callback's folder request stays unsent. Without
  // a data directory the enable handler creates img.txt in the run directory, which is removed again.
  ASSERT_NE(plugin_.callbacks().enable, nullptr);
  plugin_.callbacks().enable();
  EXPECT_EQ(xt::host::RecordedCallCount(), 0u);
}

TEST_F(Registration, AnEmptyKeyReachesTheHostAsAnEmptyString) {
  plugin_.Initialise(xt::host::ApiDescription().c_str(), nullptr);
  plugin_.callbacks().enable();
  for (const xt::host::RecordedCall& call : xt::host::RecordedCalls()) {
    EXPECT_FALSE(call.keyNull) << call.apiName;
    EXPECT_EQ(call.key, "") << call.apiName;
  }
  EXPECT_EQ(xt::host::RecordedCallsTo("框架正在初始化").size(), 1u);
}

TEST_F(Registration, ASecondCallRebindsAndKeepsOnlyTheNewText) {
  std::string description = xt::host::ApiDescription();
  std::string first = plugin_.Initialise(description.c_str(), "first-key");
  const char* firstPointer = plugin_.lastReply();
  EXPECT_EQ(std::string(firstPointer), first) << "the text stays valid until the next call";

  std::string second = plugin_.Initialise(description.c_str(), "second-key");
  EXPECT_EQ(second, ExpectedReply(second));
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::string(plugin_.lastReply()), second);

  xt::host::ClearRecordedCalls();
  plugin_.callbacks().enable();
  std::vector<xt::host::RecordedCall> calls = xt::host::RecordedCallsTo("取插件数据目录");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].key, "second-key") << "the host API is bound to the latest key";
}

// While the host reports that it is initialising the information text is empty, and it stays empty for every later
// call, even once the host no longer says so. A later registration still binds the new description and key, so host
// calls work again. The module state is the library's own, so this runs on a fresh copy of it.
TEST_F(Registration, AnInitialisingHostGetsTheEmptyTextForGood) {
  xt::test::TemporaryDirectory folder;
  LoadedPlugin fresh(LoadedPlugin::FreshCopy(folder));
  ASSERT_TRUE(fresh.loaded()) << fresh.path();
  std::string description = xt::host::ApiDescription();

  std::string normal = fresh.Initialise(description.c_str(), "key-1");
  ASSERT_EQ(normal, ExpectedReply(normal));
  xt::test::PluginCallbacks callbacks = fresh.callbacks();

  ASSERT_TRUE(xt::host::QueueAnswer("框架正在初始化", IntegerAnswer(1)));
  EXPECT_EQ(fresh.Initialise(description.c_str(), "key-2"), "");
  ASSERT_NE(fresh.lastReply(), nullptr) << "the empty text is a pointer to an empty string";
  xt::host::ClearRecordedCalls();
  callbacks.enable();
  EXPECT_EQ(xt::host::RecordedCallCount(), 0u) << "the closed description reaches no host function";

  // The host no longer says it is initialising: the text stays empty, but the new binding reaches the host.
  EXPECT_EQ(fresh.Initialise(description.c_str(), "key-3"), "");
  xt::host::ClearRecordedCalls();
  callbacks.enable();
  std::vector<xt::host::RecordedCall> calls = xt::host::RecordedCallsTo("取插件数据目录");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].key, "key-3");
  fresh.Unload();
}

TEST_F(Registration, TheLibraryLoadsAndUnloadsRepeatedly) {
  // Each load runs the module start, each unload the module end; under the sanitizers a leak or a double free in
  // either shows here.
  xt::test::TemporaryDirectory folder;
  std::string path = LoadedPlugin::FreshCopy(folder);
  std::string description = xt::host::ApiDescription();
  for (int round = 0; round < 3; ++round) {
    LoadedPlugin copy(path);
    ASSERT_TRUE(copy.loaded());
    std::string reply = copy.Initialise(description.c_str(), "round-key");
    EXPECT_EQ(reply, ExpectedReply(reply)) << "round " << round;
    copy.callbacks().enable();
  }
}

}  // namespace
