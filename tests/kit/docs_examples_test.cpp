// The code samples of docs/kit.md, compiled here (the blocks between "// example: <name>" and "// end") and run against
// the substitute host's stand-ins: the smallest plugin on the kit registers and answers, the hooks block a sender and
// log a failure, the text and field samples give what the page says. The page's table of the views' accessors is
// checked against the views' field tables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "hostapi/host_api.h"
#include "kit/callbacks.h"
#include "kit/command_router.h"
#include "kit/events.h"
#include "kit/format.h"
#include "kit/information_reply.h"
#include "kit/log.h"
#include "kit/plugin_info_builder.h"
#include "kit/text.h"
#include "tests/support/generated_text.h"

namespace xt::test::kit_docs {

// example: kit-ping
xt::hostapi::HostApi api;
// Lives at namespace scope because Register returns the pointer Keep gives, and the caller reads
// the text after Register has ended.
xt::kit::InformationReply reply;

class Ping final : public xt::kit::EventHandler {
 public:
  Ping() noexcept {
    router_.Exact(u"ping", [](const xt::kit::CommandCall& call) {
      call.Reply(u"pong");
      return 0;
    });
  }
  int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override { return router_.Dispatch(event); }

 private:
  // Takes the namespace-scope api, which stands above ping in the same file and is therefore
  // constructed first; moving ping above it would break that order.
  xt::kit::CommandRouter router_{api};
};

Ping ping;

// Binds api before the builder is made from it, and installs ping before the text leaves, so that
// a caller who uses the callback address at once already finds a handler.
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));
  xt::kit::SetEventHandler(&ping);
  xt::kit::PluginInfoBuilder info(api);
  info.SetAppName(u"乒乓");
  info.SetAuthor(u"星糖示例");
  info.SetAppVersion(u"1.0.0");
  info.SetDescription(u"群里发 ping，回复 pong");
  info.RequestApiPermission(u"发送群消息", u"回复 pong");
  info.SetCallbacks({xt::kit::Event::kGroupMessage});
  return reply.Keep(info.BuildText());
}
// end

bool IsBlocked(int64_t account) { return account == 666; }

// log is held by reference in the second hook, so it must outlive the router's use of that hook. A
// Before hook that returns false stops the command: account 666 gives false, 20001 gives true.
void AddHooks(xt::kit::CommandRouter& router, const xt::kit::Log& log) {
  // example: kit-hooks
  router.Before([](const xt::kit::CommandCall& call) { return !IsBlocked(call.event.senderAccount()); });
  router.After([&log](const xt::kit::CommandCall& call, const xt::kit::CommandOutcome& outcome) {
    if (outcome.failed) log.Write(u"命令 {} 失败，来自 {}", call.word, call.event.senderAccount());
  });
  // end
}

struct Texts {
  xt::Text name;
  std::string utf8;
  std::u16string wide;
};

Texts TextSamples(const xt::kit::GroupMessage& event, const xt::Bytes& body) {
  // example: kit-texts
  xt::Text name = xt::kit::Gbk(u"星糖");                            // code page 936, for the host
  std::string utf8 = xt::kit::Utf8FromGbk(event.messageContent());  // UTF-8, for a web service
  std::u16string wide = xt::kit::Utf16FromUtf8(body.view());        // UTF-16, for the JSON library's W forms
  // end
  return {name, utf8, wide};
}

// Shows two results: the line sent to the log and the text returned. The encodings differ by
// argument: u"" literals are converted from UTF-16, Utf8 marks UTF-8, and plain narrow strings are
// taken as code page 936 bytes.
xt::Text LogSample(const xt::kit::Log& log, const xt::kit::GroupMessage& event, int dice) {
  // example: kit-log
  log.Write(u"{} 掷了 {} 个骰子：{}", event.senderAccount(), dice, event.messageContent());
  xt::Text answer = xt::kit::Format(u"{}：{}，{}°C", u"北京", xt::kit::Utf8{"晴"}, 23.5);
  // end
  return answer;
}

// field.field is null when no field starts at the offset, and field.null is set when the record's
// pointer is null; either gives an empty string.
std::string RawFieldSample(const xt::kit::GroupMessage& event) {
  // example: kit-raw-field
  xt::kit::FieldValue field = event.FieldAt(72);  // the Text at i686 offset 72, whatever the host keeps there
  std::string text = field.field != nullptr && !field.null ? std::string(field.bytes) : std::string();
  // end
  return text;
}

namespace {

using xt::host::Utf8ToCp936;

class KitDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    xt::host::ResetStandIns();
    xt::host::SetExpectedKey("docs key");
  }
  void TearDown() override {
    // Register leaves ping installed for the whole process, so it is removed here before another
    // test runs.
    xt::kit::SetEventHandler(nullptr);
    xt::host::ResetStandIns();
  }
};

TEST_F(KitDocs, TheSmallestPluginRegistersAndAnswers) {
  std::string description = xt::host::ApiDescription();
  std::string text(Register(description.c_str(), "docs key"));
  // The JSON library reads UTF-8 and the plugin's text is in code page 936, so it is converted
  // before parsing.
  nlohmann::json info = nlohmann::json::parse(xt::host::Cp936ToUtf8(text));
  EXPECT_EQ(info["sdkv"], "3.6.4");
  EXPECT_EQ(info["appname"], "乒乓");
  EXPECT_EQ(info["data"]["needapilist"]["发送群消息"]["desc"], "回复 pong");
  // Fatal, because the number is cast to a function pointer and called below.
  ASSERT_TRUE(info["groupmsaddres"].is_number_integer());
  // Seven members: sdkv, appname, author, appv, describe, data and the one callback address asked
  // for.
  EXPECT_EQ(info.size(), 7u) << info.dump();

  XtGroupMessageEvent record{};
  record.senderAccount = 20001;
  record.botAccount = 10001;
  record.groupNumber = 30001;
  record.messageContent = "ping";
  // The narrowing to uintptr_t undoes the sign widening on i686: an address 0x80000000 is written
  // as -2147483648 and comes back as 0x80000000.
  auto callback = reinterpret_cast<XtGroupMessageCallback>(static_cast<uintptr_t>(info["groupmsaddres"].get<int64_t>()));
  EXPECT_EQ(callback(&record), 0);
  auto sends = xt::host::RecordedCallsTo("发送群消息");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].arguments.at(2).bytes, "pong");
}

TEST_F(KitDocs, TheHooksBlockASenderAndLogAFailure) {
  xt::hostapi::HostApi local;
  local.Init(xt::hostapi::ApiDescription(xt::host::ApiDescription()), xt::hostapi::PluginKey("docs key"));
  xt::kit::Log log(local, u"示例：");
  xt::kit::CommandRouter router(local);
  AddHooks(router, log);
  int runs = 0;
  // The return type is spelled out because a body that only throws would be deduced as void.
  router.Exact(u"boom", [&runs](const xt::kit::CommandCall&) -> int32_t {
    ++runs;
    throw std::runtime_error("boom");
  });
  // Sender 666 is stopped by the Before hook, so runs stays 0 and nothing is logged; sender 20001
  // reaches the command, which counts before it throws, and the After hook logs the failure.
  for (int64_t sender : {666, 20001}) {
    XtGroupMessageEvent record{};
    record.senderAccount = sender;
    record.botAccount = 10001;
    record.messageContent = "boom";
    router.Dispatch(xt::kit::GroupMessage(record));
  }
  EXPECT_EQ(runs, 1) << "the blocked sender's command did not run";
  auto logs = xt::host::RecordedCallsTo("输出日志");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].arguments.at(0).bytes, Utf8ToCp936("示例：命令 boom 失败，来自 20001"));
}

TEST_F(KitDocs, TheTextLogAndFieldSamples) {
  xt::hostapi::HostApi local;
  local.Init(xt::hostapi::ApiDescription(xt::host::ApiDescription()), xt::hostapi::PluginKey("docs key"));
  xt::kit::Log log(local);
  std::string message = Utf8ToCp936("天气 北京");
  XtGroupMessageEvent record{};
  record.senderAccount = 20001;
  record.messageContent = message.c_str();
  record.text72 = "t72";
  // The view reads through record rather than copying it, which is why setting text72 to null
  // below changes what the same event returns.
  xt::kit::GroupMessage event(record);

  Texts texts = TextSamples(event, xt::Bytes(std::string_view("{\"a\": \"晴\"}")));
  EXPECT_EQ(texts.name, Utf8ToCp936("星糖"));
  EXPECT_EQ(texts.utf8, "天气 北京");
  EXPECT_EQ(texts.wide, u"{\"a\": \"晴\"}");

  EXPECT_EQ(LogSample(log, event, 2), Utf8ToCp936("北京：晴，23.5°C"));
  auto logs = xt::host::RecordedCallsTo("输出日志");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].arguments.at(0).bytes, Utf8ToCp936("20001 掷了 2 个骰子：天气 北京"));

  EXPECT_EQ(RawFieldSample(event), "t72");
  record.text72 = nullptr;
  EXPECT_EQ(RawFieldSample(event), "");
}

// ---------------------------------------------------------------------------------------------------------------------
// The page's table of accessors
// ---------------------------------------------------------------------------------------------------------------------

std::string AccessorText(const xt::kit::FieldInfo& field) {
  switch (field.kind) {
    case xt::kit::FieldKind::kInt64:
      return "`" + std::string(field.name) + "()` int64_t";
    case xt::kit::FieldKind::kInt32:
      return "`" + std::string(field.name) + "()` int32_t";
    case xt::kit::FieldKind::kText:
      return "`" + std::string(field.name) + "()` text";
    case xt::kit::FieldKind::kBytes:
      return "`" + std::string(field.name) + "()` bytes";
    case xt::kit::FieldKind::kPlain:
      return "`" + std::string(field.name) + "()` " + std::to_string(field.width) + " bytes";
  }
  return {};
}

std::string ViewRow(std::string_view view, std::string_view record, std::span<const xt::kit::FieldInfo> fields) {
  std::string named;
  std::string unnamed;
  for (const xt::kit::FieldInfo& field : fields) {
    // Both lists are filled in one pass, each keeping the order of the field table; the separator
    // goes before every entry but a list's first.
    std::string& list = field.named ? named : unnamed;
    list += (list.empty() ? "" : ", ") + AccessorText(field);
  }
  return "| `" + std::string(view) + "` | `" + std::string(record) + "` | " + named + " | " + unnamed + " |\n";
}

TEST(KitDocsPage, ListsEveryAccessorOfTheViews) {
  std::string table = "| view | record | named by the contract | named by kind and i686 offset |\n|---|---|---|---|\n";
// The table macro passes eight arguments for an entry with a record; only the view's name and the
// record's are used here, as text through # and as the type whose Fields() is read.
#define XT_KIT_DOCS_VIEW_ROW(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  table += ViewRow(#Name, #Record, xt::kit::Name::Fields());
// Entries without a record have no fields to list and add no row, so this expands to nothing.
#define XT_KIT_DOCS_NO_ROW(Name, name, Registration, key)
  XT_EVENT_TABLE(XT_KIT_DOCS_VIEW_ROW, XT_KIT_DOCS_NO_ROW)
#undef XT_KIT_DOCS_VIEW_ROW
#undef XT_KIT_DOCS_NO_ROW
  std::string problem = xt::test::CheckGeneratedText(
      "docs/kit.md", "<!-- views: begin (generated from contract/host_contract.h) -->\n", "<!-- views: end -->", table);
  EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
}  // namespace xt::test::kit_docs
