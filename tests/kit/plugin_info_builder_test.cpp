// PluginInfoBuilder on its own: every setter, the permission rule with the sensitive list (by index, with and
// without the catalogue document, and by name), all permissions, the kit's callbacks, and the initialising host.
// The host is the in-process recording stand-in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "hostapi/operation_info.h"
#include "kit/callbacks.h"
#include "kit/plugin_info_builder.h"

namespace {

// The other members of the answer keep their defaults; only the integer result matters to these
// tests.
xt::host::Answer IntegerAnswer(int64_t value) {
  xt::host::Answer answer;
  answer.integer = value;
  return answer;
}

using xt::host::Utf8ToCp936;
using xt::kit::PluginInfoBuilder;

class PluginInfoBuilderTest : public ::testing::Test {
 protected:
  // The catalogue is built once and shared by all the tests of the suite; HostApi and the builder
  // receive its address, so it has to outlive them.
  static void SetUpTestSuite() { catalogue_.Build(); }
  void SetUp() override { xt::host::ResetStandIns(); }

  // A HostApi bound to the stand-ins; `initialising` makes "框架正在初始化" answer true.
  static void Bind(xt::hostapi::HostApi& api, bool initialising) {
    // Queued before Init so that the answer is waiting whichever later call asks first.
    if (initialising) xt::host::QueueAnswer("框架正在初始化", IntegerAnswer(1));
    std::string description = xt::host::ApiDescription();
    api.Init(xt::hostapi::ApiDescription(description), xt::hostapi::PluginKey("key"));
  }

  static xt::hostapi::ApiCatalogue catalogue_;
};
xt::hostapi::ApiCatalogue PluginInfoBuilderTest::catalogue_;

TEST_F(PluginInfoBuilderTest, ConstructionWritesTheSdkVersion) {
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api, &catalogue_);
  EXPECT_EQ(builder.BuildText(), R"({"sdkv":"3.6.4"})");
  // One builder gives one text, which is why the tests below make a new builder for each case.
  EXPECT_EQ(builder.BuildText(), "") << "BuildText closes the document";
}

TEST_F(PluginInfoBuilderTest, TextSettersWriteTheirKeysInCallOrder) {
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api, &catalogue_);
  builder.SetAppVersion("2.0");
  builder.SetDescription(Utf8ToCp936("说明 \"引号\""));
  builder.SetAuthor(Utf8ToCp936("作者"));
  EXPECT_EQ(builder.BuildText(),
            Utf8ToCp936(R"({"sdkv":"3.6.4","appv":"2.0","describe":"说明 \"引号\"","author":"作者"})"));
}

TEST_F(PluginInfoBuilderTest, PermissionRequests) {
  // "state" is 0 only for a sensitive API requested with the flag clear; "safe" depends on the API
  // alone. So index 6 gives 0 and 0 with the flag clear and 1 and 0 with it set, while index 14
  // gives 1 and 1 either way.
  struct Case {
    const char* what;
    int32_t index;
    bool sensitiveState;
    const char* member;  // UTF-8; empty: nothing is written
  } cases[] = {
      {"输出日志", 0, false, R"("输出日志":{"state":"1","safe":"1","desc":"d"})"},
      {"发送群消息", 2, false, R"("发送群消息":{"state":"1","safe":"1","desc":"d"})"},
      {"上传群图片", 14, false, R"("上传群图片":{"state":"1","safe":"1","desc":"d"})"},
      {"not sensitive, flag set", 14, true, R"("上传群图片":{"state":"1","safe":"1","desc":"d"})"},
      {"删除好友, flag clear", 6, false, R"("删除好友":{"state":"0","safe":"0","desc":"d"})"},
      {"删除好友, flag set", 6, true, R"("删除好友":{"state":"1","safe":"0","desc":"d"})"},
      {"the first index beyond the catalogue", xt::hostapi::ApiCatalogue::kEntryCount, false, ""},
      {"index -1", -1, false, ""},
      {"a gap of the catalogue", 62, false, ""},
  };
  // The names come from the catalogue document when the builder has one, else from the operation table: the same.
  for (xt::hostapi::ApiCatalogue* catalogue : {&catalogue_, static_cast<xt::hostapi::ApiCatalogue*>(nullptr)}) {
    for (const Case& c : cases) {
      // Only the builder's catalogue varies; api keeps its own in both rounds. A new pair is made
      // for each case because BuildText closes the document.
      xt::hostapi::HostApi api(&catalogue_);
      PluginInfoBuilder builder(api, catalogue);
      builder.RequestApiPermission(c.index, "d", c.sensitiveState);
      // An index without a name leaves no trace, not even an empty data object, so the expected
      // text is then the bare SDK version.
      std::string expected = *c.member == '\0'
                                 ? R"({"sdkv":"3.6.4"})"
                                 : std::string(R"({"sdkv":"3.6.4","data":{"needapilist":{)") + c.member + "}}}";
      EXPECT_EQ(builder.BuildText(), Utf8ToCp936(expected)) << c.what << (catalogue ? "" : ", without the catalogue");
    }
  }
}

TEST_F(PluginInfoBuilderTest, PermissionRequestsByName) {
  // known is the result the call must return. An unknown or empty name gives false and writes
  // nothing, so a caller can notice a misspelt name from the result and not only from its absence
  // in the text.
  struct Case {
    std::u16string_view name;
    bool sensitiveState;
    bool known;
    const char* member;  // UTF-8; empty: nothing is written
  } cases[] = {
      {u"输出日志", false, true, R"("输出日志":{"state":"1","safe":"1","desc":"为什么"})"},
      {u"删除好友", false, true, R"("删除好友":{"state":"0","safe":"0","desc":"为什么"})"},
      {u"删除好友", true, true, R"("删除好友":{"state":"1","safe":"0","desc":"为什么"})"},
      {u"取插件数据目录", false, true, R"("取插件数据目录":{"state":"1","safe":"1","desc":"为什么"})"},  // no index
      {u"发送群消", false, false, ""},  // misspelt
      {u"", false, false, ""},
  };
  for (const Case& c : cases) {
    xt::hostapi::HostApi api(&catalogue_);
    PluginInfoBuilder builder(api);
    EXPECT_EQ(builder.RequestApiPermission(c.name, u"为什么", c.sensitiveState), c.known);
    std::string expected = *c.member == '\0' ? R"({"sdkv":"3.6.4"})"
                                             : std::string(R"({"sdkv":"3.6.4","data":{"needapilist":{)") + c.member + "}}}";
    EXPECT_EQ(builder.BuildText(), Utf8ToCp936(expected)) << xt::host::Cp936ToUtf8(expected);
  }
}

TEST_F(PluginInfoBuilderTest, TextsInEitherFormAndTheNameListener) {
  // Static so that the lambda below can write to it without a capture. It keeps its value between
  // runs in one process, hence the clear.
  static std::string heard;
  heard.clear();
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api);
  builder.SetAppNameListener([](std::string_view name) noexcept { heard = std::string(name); });
  builder.SetAppName(u"骰子");                     // UTF-16, converted
  builder.SetAuthor(Utf8ToCp936("星糖示例"));      // code page 936, as it is
  builder.SetDescription(std::u16string(u"说明"));
  EXPECT_EQ(builder.BuildText(), Utf8ToCp936(R"({"sdkv":"3.6.4","appname":"骰子","author":"星糖示例","describe":"说明"})"));
  EXPECT_EQ(heard, Utf8ToCp936("骰子"));
}

// SetCallbacks writes the kit's callbacks of the events listed, in the event table's order whatever the list's.
TEST_F(PluginInfoBuilderTest, TheKitsCallbacksInTheTablesOrder) {
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api);
  // Enable is listed twice and ahead of the group message; the text must still have each address
  // once, the group message first.
  builder.SetCallbacks({xt::kit::Event::kEnable, xt::kit::Event::kGroupMessage, xt::kit::Event::kEnable});
  // Repeats the conversion of an address to a signed decimal number, so the expected text holds
  // for 32-bit and 64-bit builds alike.
  auto address = [](auto callback) {
    return std::to_string(xt::kit::CallbackAddressValue(reinterpret_cast<uintptr_t>(callback)));
  };
  EXPECT_EQ(builder.BuildText(), R"({"sdkv":"3.6.4","groupmsaddres":)" + address(&xt::kit::callbacks::OnGroupMessage) +
                                     R"(,"useproaddres":)" + address(&xt::kit::callbacks::OnEnable) + "}");

  PluginInfoBuilder all(api);
  all.SetAllCallbacks();
  EXPECT_EQ(all.BuildText(),
            R"({"sdkv":"3.6.4","groupmsaddres":)" + address(&xt::kit::callbacks::OnGroupMessage) +
                R"(,"friendmsaddres":)" + address(&xt::kit::callbacks::OnPrivateMessage) +
                R"(,"setproaddres":)" + address(&xt::kit::callbacks::OnSettings) +
                R"(,"eventmsaddres":)" + address(&xt::kit::callbacks::OnFrameworkEvent) +
                R"(,"useproaddres":)" + address(&xt::kit::callbacks::OnEnable) +
                R"(,"banproaddres":)" + address(&xt::kit::callbacks::OnDisable) + "}");
}

TEST_F(PluginInfoBuilderTest, ADescriptionWithAQuoteIsEscaped) {
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api, &catalogue_);
  builder.RequestApiPermission(0, "say \"hi\"\\");
  EXPECT_EQ(builder.BuildText(),
            Utf8ToCp936(R"({"sdkv":"3.6.4","data":{"needapilist":{"输出日志":{"state":"1","safe":"1","desc":"say \"hi\"\\"}}}})"));
}

// The substring rule of the sensitive list marks exactly the APIs the operation table marks Sensitive, for every
// name of the catalogue (the list's two words that name no API, "sessionkey" and "cookie", match none).
TEST_F(PluginInfoBuilderTest, EveryPermissionFollowsTheSensitiveRule) {
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api, &catalogue_);
  // With the flag false, state and safe agree for every API: both 0 for a sensitive one, both 1
  // otherwise.
  builder.RequestAllApiPermissions("all", false);
  std::string text(builder.BuildText().view());

  std::set<std::u16string_view> marked;
  for (const xt::hostapi::OperationInfo& operation : xt::hostapi::Operations()) {
    if (operation.sensitive) marked.insert(operation.apiName);
  }
  std::size_t sensitive = 0;
  for (int32_t index = 0; index < xt::hostapi::ApiCatalogue::kEntryCount; ++index) {
    xt::Text name = catalogue_.NameAt(index);
    // The catalogue has gaps, such as index 62, where there is no name and so no permission to
    // check.
    if (name.empty()) continue;
    bool expected = marked.count(xt::hostapi::ApiCatalogue::NameTable(index)) == 1;
    EXPECT_EQ(xt::kit::IsSensitiveApi(name.view()), expected) << xt::host::Cp936ToUtf8(name.view());
    if (expected) ++sensitive;
    // Compared in code page 936, the encoding of the text. The opening quote keeps a longer name
    // that merely ends in this one from matching.
    std::string member = "\"" + std::string(name.view()) + "\":{\"state\":\"" + (expected ? "0" : "1") +
                         "\",\"safe\":\"" + (expected ? "0" : "1") + "\",\"desc\":\"all\"}";
    EXPECT_NE(text.find(member), std::string::npos) << xt::host::Cp936ToUtf8(name.view());
  }
  EXPECT_EQ(sensitive, marked.size()) << "every API marked Sensitive has a catalogue index";
  EXPECT_NE(std::u16string_view(xt::kit::kSensitiveApiList).find(u"|sessionkey|cookie"), std::u16string_view::npos);
}

TEST_F(PluginInfoBuilderTest, CallbackAddressesAreIntegers) {
  xt::hostapi::HostApi api(&catalogue_);
  PluginInfoBuilder builder(api, &catalogue_);
  // Addresses are written as plain decimal numbers without quotes: 0x1234 is 4660 and 0x10000000
  // is 268435456.
  builder.SetGetTicketCallback(0x1234);
  builder.SetGetVerifyCodeCallback(0x10000000);
  builder.SetUnitProCallback(1);
  EXPECT_EQ(builder.BuildText(),
            R"({"sdkv":"3.6.4","getticketaddres":4660,"getvefcodeaddres":268435456,"unitproaddres":1})");
}

TEST_F(PluginInfoBuilderTest, AddressesAboveTwoGibibytes) {
  // Outside a template both branches are compiled on each platform, so the cast in the second one
  // makes the narrowing explicit where uintptr_t has 32 bits. On i686, 0x80000000 has its top bit
  // set and reads as -2147483648, while 0x7FFFFFFF stays positive.
  if constexpr (sizeof(uintptr_t) == 4) {
    EXPECT_EQ(xt::kit::CallbackAddressValue(0x80000000u), -2147483648LL) << "i686: widened with its sign";
    EXPECT_EQ(xt::kit::CallbackAddressValue(0x7FFFFFFFu), 0x7FFFFFFFLL);
  } else {
    EXPECT_EQ(xt::kit::CallbackAddressValue(static_cast<uintptr_t>(0x00007F1234567890ull)), 0x00007F1234567890LL)
        << "x86_64: the full width";
  }
}

TEST_F(PluginInfoBuilderTest, AnInitialisingHostEmptiesTheWholeText) {
  xt::hostapi::HostApi api(&catalogue_);
  Bind(api, true);
  // Asking here matters: once the host has answered that it is initialising, the builder made
  // afterwards writes nothing at all, not even the SDK version. The next test leaves this call out
  // and gets a text.
  ASSERT_EQ(api.HostInitialising(), 1);
  PluginInfoBuilder builder(api, &catalogue_);
  builder.SetAuthor("a");
  builder.SetEventCallback(nullptr);
  builder.RequestApiPermission(0, "d");
  builder.SetAppVersion("1");
  EXPECT_EQ(builder.BuildText(), "");
}

// Without a HostInitialising call before the builder is made, the SDK version and the author are
// written and only the callback address is left out.
TEST_F(PluginInfoBuilderTest, CallbackSettersWriteNothingWhileInitialising) {
  xt::hostapi::HostApi api(&catalogue_);
  Bind(api, true);
  PluginInfoBuilder builder(api, &catalogue_);
  builder.SetUnitProCallback(7);
  builder.SetAuthor("a");
  EXPECT_EQ(builder.BuildText(), R"({"sdkv":"3.6.4","author":"a"})");
}

}  // namespace
