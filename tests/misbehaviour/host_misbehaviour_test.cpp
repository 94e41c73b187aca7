// A host that misbehaves, against the built library loaded as a host loads it, with the recording stand-ins: API
// descriptions whose values are no addresses (other JSON types, huge and negative numbers), duplicate names, a
// description of 10 MB and descriptions that are no JSON object; event records with null Text and Bytes fields,
// garbage in the fields the plugin does not read and Text fields pointing at bytes that are no code page 936; host
// Text results of 1 MB. Each gets the documented result (a described value names a function only when it reads as
// a number that can be a function's address; a record is copied field by field, null counting as empty; a host
// Text is copied whole), and the plugin never crashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contract/host_contract.h"
#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "platform/files.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

namespace {

using xt::host::Utf8ToCp936;
using xt::test::LoadedPlugin;
using xt::test::LocalHttpServer;

constexpr const char* kKey = "misbehaviour-key";
constexpr int64_t kSender = 10001;
constexpr int64_t kBot = 20002;
constexpr int64_t kGroup = 30003;

xt::host::Answer TextAnswer(std::string text) {
  xt::host::Answer answer;
  answer.text = std::move(text);
  return answer;
}

std::string Picture() {
  std::string picture = "\x89PNG\r\n\x1a\n";
  for (int i = 0; i < 3000; ++i) picture.push_back(static_cast<char>(i * 29 + 1));
  return picture;
}

// The API description with the member `apiName` (UTF-8) holding `value` (JSON text) instead of its address.
std::string DescriptionWith(const std::string& apiName, const std::string& value) {
  xt::host::DescriptionOptions options;
  options.values = {{apiName, value}};
  return xt::host::ApiDescription(options);
}

// The description with `members` (JSON text, code page 936) added after its last member.
std::string DescriptionAppending(const std::string& members) {
  std::string description = xt::host::ApiDescription();
  description.insert(description.rfind('}'), "," + members);
  return description;
}

class HostMisbehaviour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server().started()) << server().failure();
    ASSERT_TRUE(plugin_->loaded()) << plugin_->path();
    xt::host::ResetStandIns();
    xt::host::SetPluginDataDirectory(xt::test::JoinPath(data_.path(), ""));
    std::string list = server().Url(server().Route({.body = picture_})) + "\r\n";
    ASSERT_TRUE(xt::platform::WriteWholeFile(data_.File("img.txt"), list.data(), list.size()));
    Register(xt::host::ApiDescription());
    ASSERT_EQ(plugin_->callbacks().enable(), 0);
    xt::host::ClearRecordedCalls();
  }
  void TearDown() override { xt::host::ResetStandIns(); }

  static LocalHttpServer& server() { return LocalHttpServer::Shared(); }

  // Registers with `description`; the reply must be the complete one whatever the description holds.
  void Register(const std::string& description) {
    std::string reply = plugin_->Initialise(description.c_str(), kKey);
    EXPECT_NE(reply.find("\"appname\":\"" + Utf8ToCp936("星糖") + "\""), std::string::npos) << reply.substr(0, 200);
    EXPECT_TRUE(xt::test::IntegerMember(reply, XtKeyGroupMessage).has_value()) << reply.substr(0, 200);
  }

  int32_t Deliver(const XtGroupMessageEvent* event) { return plugin_->callbacks().groupMessage(event); }

  // A group message with the plugin's name from someone else.
  XtGroupMessageEvent Trigger() {
    XtGroupMessageEvent event{};
    event.senderAccount = kSender;
    event.botAccount = kBot;
    event.groupNumber = kGroup;
    event.messageContent = name_.c_str();
    return event;
  }

  // The trigger was answered: the picture uploaded and its completed code sent to the group, once.
  void ExpectAnswered(const std::string& what) {
    std::vector<xt::host::RecordedCall> uploads = xt::host::RecordedCallsTo("上传群图片");
    std::vector<xt::host::RecordedCall> sends = xt::host::RecordedCallsTo("发送群消息");
    ASSERT_EQ(uploads.size(), 1u) << what;
    ASSERT_EQ(sends.size(), 1u) << what;
    EXPECT_EQ(uploads[0].arguments[3].bytes, picture_) << what;
    std::string code = uploads[0].resultText;
    code.pop_back();
    EXPECT_EQ(sends[0].arguments[2].bytes, code + ",wide=0,high=0,cartoon=false]") << what;
    EXPECT_EQ(sends[0].arguments[1].integer, kGroup) << what;
  }

  void ExpectNoCalls(const std::string& what) {
    for (const xt::host::RecordedCall& call : xt::host::RecordedCalls()) ADD_FAILURE() << what << ": " << call.apiName;
  }

  static LoadedPlugin* plugin_;
  xt::test::TemporaryDirectory data_;
  std::string picture_ = Picture();
  std::string name_ = Utf8ToCp936("星糖");
};

LoadedPlugin* HostMisbehaviour::plugin_ = nullptr;

// ---------------------------------------------------------------------------------------------------------------------
// The API description
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostMisbehaviour, DescribedValuesThatAreNoAddressNameNoFunction) {
  const uint64_t address = *xt::host::StandInAddress("发送群消息");
  const std::string digits = std::to_string(address);
  const bool narrow = sizeof(uintptr_t) == 4;
  struct Case {
    const char* what;
    std::string value;  // what the description holds for "发送群消息"
    bool called;
  };
  std::vector<Case> cases = {
      {"the address", digits, true},
      {"a String of its digits", "\"" + digits + "\"", true},
      {"a String of its digits after blanks", "\"  " + digits + "\"", true},
      {"a Real holding it", digits + ".0", true},
      {"a negative number whose low 32 bits are it", "-" + std::to_string((uint64_t{1} << 32) - address), narrow},
      {"a String without digits", "\"" + Utf8ToCp936("发送群消息") + "\"", false},
      {"true", "true", false},
      {"false", "false", false},
      {"null", "null", false},
      {"an Array holding it", "[" + digits + "]", false},
      {"an Object holding it", "{\"address\":" + digits + "}", false},
      {"an empty String", "\"\"", false},
      {"0", "0", false},
      {"1.5", "1.5", false},
      {"4096, inside the first 64 KiB", "4096", false},
      {"-1", "-1", false},
      {"the largest 64-bit number", "9223372036854775807", false},
      {"the smallest 64-bit number", "-9223372036854775808", false},
      {"2^64", "18446744073709551616", false},
      {"a number of 40 digits", std::string(40, '9'), false},
      {"a String of 40 digits", "\"" + std::string(40, '9') + "\"", false},
      {"1e400", "1e400", false},
      {"-1e400", "-1e400", false},
      {"1e19", "1e19", false},
  };
  // On 64-bit builds a negative number lies beyond user space. On i686 only its low 32 bits count: those of the
  // address negated lie in the top half of the 4 GB, where a large-address-aware host has functions too, so the
  // plugin calls what is there (nothing, in this test).
  if (!narrow) cases.push_back({"the address negated", "-" + digits, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Register(DescriptionWith("发送群消息", c.value));
    xt::host::ClearRecordedCalls();
    XtGroupMessageEvent event = Trigger();
    EXPECT_EQ(Deliver(&event), 0);
    EXPECT_EQ(xt::host::RecordedCallsTo("上传群图片").size(), 1u);
    EXPECT_EQ(xt::host::RecordedCallsTo("发送群消息").size(), c.called ? 1u : 0u);
  }
}

TEST_F(HostMisbehaviour, ADuplicateNameTakesItsLaterValue) {
  const std::string digits = std::to_string(*xt::host::StandInAddress("发送群消息"));
  const std::string name = "\"" + Utf8ToCp936("发送群消息") + "\"";
  struct Case {
    const char* what;
    std::string description;
    bool called;
  };
  const std::string whole = xt::host::ApiDescription();
  const std::string withZero = DescriptionWith("发送群消息", "0");
  const Case cases[] = {
      {"the address, then 0", DescriptionAppending(name + ":0"), false},
      {"the address, then a String without digits", DescriptionAppending(name + ":\"x\""), false},
      {"0, then the address", withZero.substr(0, withZero.rfind('}')) + "," + name + ":" + digits + "}", true},
      {"the whole description twice", DescriptionAppending(whole.substr(1, whole.size() - 2)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Register(c.description);
    xt::host::ClearRecordedCalls();
    XtGroupMessageEvent event = Trigger();
    EXPECT_EQ(Deliver(&event), 0);
    EXPECT_EQ(xt::host::RecordedCallsTo("发送群消息").size(), c.called ? 1u : 0u);
    if (c.called) ExpectAnswered(c.what);
  }
}

TEST_F(HostMisbehaviour, ATenMegabyteDescriptionIsReadWhole) {
  // The real members first, then 10 MB of functions this plugin never calls and one long text.
  std::string extra;
  for (int i = 0; extra.size() < 9u << 20; ++i) {
    extra += "\"" + Utf8ToCp936("未知函数") + std::to_string(i) + "\":" + std::to_string(65536 + 16 * i) + ",";
  }
  extra += "\"" + Utf8ToCp936("说明") + "\":\"" + std::string(1 << 20, 'x') + "\"";
  std::string description = DescriptionAppending(extra);
  ASSERT_GT(description.size(), 10u << 20);
  Register(description);
  xt::host::ClearRecordedCalls();
  XtGroupMessageEvent event = Trigger();
  EXPECT_EQ(Deliver(&event), 0);
  ExpectAnswered("after a 10 MB description");
}

TEST_F(HostMisbehaviour, ADescriptionThatIsNoObjectNamesNoFunction) {
  const char* const descriptions[] = {"",  "null",    "[]", "[1,2,3]",      "\"text\"",    "42",
                                      "{", "{\"a\":", "}{", "\xFF\xFE\xFD", "{\"\xD6\":1}"};
  for (const char* description : descriptions) {
    SCOPED_TRACE(description);
    Register(description);
    xt::host::ClearRecordedCalls();
    XtGroupMessageEvent event = Trigger();
    EXPECT_EQ(Deliver(&event), 0);
    ExpectNoCalls(description);
  }
  // A null description counts as the empty one.
  plugin_->Initialise(nullptr, kKey);
  xt::host::ClearRecordedCalls();
  XtGroupMessageEvent event = Trigger();
  EXPECT_EQ(Deliver(&event), 0);
  ExpectNoCalls("a null description");
}

// ---------------------------------------------------------------------------------------------------------------------
// Event records
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostMisbehaviour, GroupMessagesWithNullAndGarbageFields) {
  // Texts that are no code page 936 (a lone lead byte, a lead byte before a terminator, bytes no code uses) and a
  // megabyte of them.
  const std::string garbage = "\x81\xFF\xFF\x80\x7F\x01\xD6";
  const std::string loneLead = "\xD6";
  const std::string megabyte(1 << 20, '\xFE');
  std::vector<unsigned char> negativeBytes(sizeof(XtBytesBlock));
  const XtBytesBlock negativeHeader{1, -7};
  std::memcpy(negativeBytes.data(), &negativeHeader, sizeof negativeHeader);
  std::vector<unsigned char> emptyBytes(sizeof(XtBytesBlock));
  const XtBytesBlock emptyHeader{1, 0};
  std::memcpy(emptyBytes.data(), &emptyHeader, sizeof emptyHeader);
  const auto* negative = reinterpret_cast<const XtBytesBlock*>(negativeBytes.data());
  const auto* empty = reinterpret_cast<const XtBytesBlock*>(emptyBytes.data());

  auto textFields = [](XtGroupMessageEvent& e, const char* text) {
    e.text32 = e.text36 = e.text72 = e.text80 = e.text96 = e.text104 = text;
  };
  auto garbageFields = [](XtGroupMessageEvent& e) {
    std::memset(e.plain16, 0xFF, sizeof e.plain16);
    std::memset(e.plain40, 0xA5, sizeof e.plain40);
    std::memset(e.plain84, 0xFF, sizeof e.plain84);
    std::memset(e.plain116, 0xFF, sizeof e.plain116);
  };
  struct Case {
    const char* what;
    std::function<void(XtGroupMessageEvent&)> change;
    bool answered;
  };
  const Case cases[] = {
      {"every Text and Bytes field null", [&](XtGroupMessageEvent& e) { textFields(e, nullptr); }, true},
      {"the message null", [](XtGroupMessageEvent& e) { e.messageContent = nullptr; }, false},
      {"every field null or zero", [](XtGroupMessageEvent& e) { e = XtGroupMessageEvent{}; }, false},
      {"garbage in the fields the plugin does not read",
       [&](XtGroupMessageEvent& e) {
         garbageFields(e);
         textFields(e, garbage.c_str());
         e.bytes100 = negative;
       },
       true},
      {"a megabyte in every other Text field", [&](XtGroupMessageEvent& e) { textFields(e, megabyte.c_str()); }, true},
      {"empty Bytes", [&](XtGroupMessageEvent& e) { e.bytes100 = empty; }, true},
      {"the message garbage", [&](XtGroupMessageEvent& e) { e.messageContent = garbage.c_str(); }, false},
      {"the message a lone lead byte", [&](XtGroupMessageEvent& e) { e.messageContent = loneLead.c_str(); }, false},
      {"the message a megabyte", [&](XtGroupMessageEvent& e) { e.messageContent = megabyte.c_str(); }, false},
      {"the sender's account negative", [](XtGroupMessageEvent& e) { e.senderAccount = -1; }, true},
      {"the compare account the sender's", [](XtGroupMessageEvent& e) { e.compareAccount = e.senderAccount; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xt::host::ClearRecordedCalls();
    XtGroupMessageEvent event = Trigger();
    c.change(event);
    const XtGroupMessageEvent before = event;
    EXPECT_EQ(Deliver(&event), 0);
    EXPECT_EQ(std::memcmp(&before, &event, sizeof event), 0) << "the host's record was written";
    if (c.answered) {
      ExpectAnswered(c.what);
    } else {
      ExpectNoCalls(c.what);
    }
  }
  xt::host::ClearRecordedCalls();
  EXPECT_EQ(Deliver(nullptr), 0);
  ExpectNoCalls("a null record");
}

TEST_F(HostMisbehaviour, PrivateMessagesAndFrameworkEventsWithNullAndGarbageFields) {
  const std::string garbage = "\x81\xFF\xFF\x80\x7F\x01\xD6";
  std::vector<unsigned char> negativeBytes(sizeof(XtBytesBlock));
  const XtBytesBlock negativeHeader{1, -1};
  std::memcpy(negativeBytes.data(), &negativeHeader, sizeof negativeHeader);
  const auto* negative = reinterpret_cast<const XtBytesBlock*>(negativeBytes.data());

  XtPrivateMessageEvent nulls{};
  nulls.typeCode = 141;
  XtPrivateMessageEvent filled{};
  std::memset(static_cast<void*>(&filled), 0xFF, sizeof filled);
  filled.text68 = filled.text104 = filled.text108 = filled.text116 = garbage.c_str();
  filled.bytes92 = filled.bytes112 = negative;
  const XtPrivateMessageEvent* const privateMessages[] = {nullptr, &nulls, &filled};
  for (const XtPrivateMessageEvent* event : privateMessages) {
    EXPECT_EQ(plugin_->callbacks().privateMessage(event), 0);
  }
  XtFrameworkEvent frameworkNulls{};
  frameworkNulls.eventType = -5;
  XtFrameworkEvent frameworkFilled{};
  std::memset(static_cast<void*>(&frameworkFilled), 0xFF, sizeof frameworkFilled);
  frameworkFilled.text44 = frameworkFilled.text48 = frameworkFilled.text52 = frameworkFilled.text56 = garbage.c_str();
  const XtFrameworkEvent* const frameworkEvents[] = {nullptr, &frameworkNulls, &frameworkFilled};
  for (const XtFrameworkEvent* event : frameworkEvents) {
    EXPECT_EQ(plugin_->callbacks().frameworkEvent(event), 0);
  }
  ExpectNoCalls("private messages and framework events");
}

// ---------------------------------------------------------------------------------------------------------------------
// Host Text results of a megabyte
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostMisbehaviour, AMegabyteImageCodeIsCompletedAndSentWhole) {
  const std::string code = "[pic,hash=" + std::string(1 << 20, 'A') + "]";
  ASSERT_TRUE(xt::host::SetAnswer("上传群图片", TextAnswer(code)));
  XtGroupMessageEvent event = Trigger();
  EXPECT_EQ(Deliver(&event), 0);
  ExpectAnswered("a 1 MB image code");

  // Without the closing bracket the code is sent as the host gave it.
  const std::string unbracketed(1 << 20, '\xB0');
  ASSERT_TRUE(xt::host::SetAnswer("上传群图片", TextAnswer(unbracketed)));
  xt::host::ClearRecordedCalls();
  EXPECT_EQ(Deliver(&event), 0);
  std::vector<xt::host::RecordedCall> sends = xt::host::RecordedCallsTo("发送群消息");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].arguments[2].bytes, unbracketed);
}

TEST_F(HostMisbehaviour, AMegabyteDataDirectoryLeavesTheResponderWithoutAList) {
  // The directory cannot be made or written; the enable callback returns, and a trigger finds no list.
  xt::host::SetPluginDataDirectory(xt::test::JoinPath(data_.path(), std::string(1 << 20, 'd')));
  EXPECT_EQ(plugin_->callbacks().enable(), 0);
  xt::host::ClearRecordedCalls();
  XtGroupMessageEvent event = Trigger();
  EXPECT_EQ(Deliver(&event), 0);
  ExpectNoCalls("a trigger without a list");
  // The next enable with a usable directory brings the responder back.
  xt::host::SetPluginDataDirectory(xt::test::JoinPath(data_.path(), ""));
  EXPECT_EQ(plugin_->callbacks().enable(), 0);
  xt::host::ClearRecordedCalls();
  EXPECT_EQ(Deliver(&event), 0);
  ExpectAnswered("after the directory came back");
}

TEST_F(HostMisbehaviour, AMegabyteAnswerToTheLogIsIgnored) {
  // A download that fails writes one log line; the host answers it with a megabyte.
  std::string list = server().Url(server().Route({.status = 404})) + "\r\n";
  ASSERT_TRUE(xt::platform::WriteWholeFile(data_.File("img.txt"), list.data(), list.size()));
  ASSERT_TRUE(xt::host::SetAnswer("输出日志", TextAnswer(std::string(1 << 20, 'L'))));
  XtGroupMessageEvent event = Trigger();
  EXPECT_EQ(Deliver(&event), 0);
  EXPECT_EQ(xt::host::RecordedCallsTo("输出日志").size(), 1u);
  EXPECT_TRUE(xt::host::RecordedCallsTo("发送群消息").empty());
}

}  // namespace
