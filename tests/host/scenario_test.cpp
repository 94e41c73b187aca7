// Scenario files: what they deliver, and one error naming the file, the line and the field for everything wrong.
#include <gtest/gtest.h>

#include <string>

#include "host/scenario.h"
#include "host/text_convert.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace xt::host {
namespace {

// Parses one scenario that uses every kind of step and several forms of value, then checks what
// each became. ParseScenario gets the text directly; the path it is given serves for messages and
// for resolving relative names.
TEST(Scenario, ReadsEventsWithTheirRecordFields) {
  const char* text = R"({
  // comments are allowed
  "host": {"bot": 10001, "dataDirectory": "data", "leaveOut": ["发送群消息"], "describeAs": {"输出日志": "12"}},
  "answers": {
    "上传群图片": {"result": "[pic,hash=1]"},
    "发送群消息": [{"result": "first"}, {"result": "second"}],
    "发送好友消息": {"store": {"out1": 5, "#5": 6}}
  },
  "events": [
    {"event": "enable"},
    {"event": "groupMessage", "senderAccount": 20001, "groupNumber": 30001, "messageContent": "星糖",
     "compareAccount": 5, "text32": null, "text36": {"hex": "b3f5"}, "plain16": "0102030405060708",
     "bytes100": {"hex": "00ff"}},
    {"answer": "框架正在初始化", "result": true, "once": true},
    {"event": "privateMessage", "firstAccount": 1, "typeCode": 141, "subtypeCode": 201},
    {"event": "frameworkEvent", "eventType": 30},
    {"event": "settings"}, {"event": "disable"}
  ]
})";
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(ParseScenario(text, "dir/s.json", &scenario, &error)) << error;
  EXPECT_EQ(scenario.host.botAccount, 10001);
  // A relative directory is taken from the folder of the scenario file, here dir/, and not from
  // the working directory.
  EXPECT_EQ(scenario.host.dataDirectory, "dir/data");
  EXPECT_EQ(scenario.host.leaveOut, std::vector<std::string>{"发送群消息"});
  ASSERT_EQ(scenario.host.descriptionValues.size(), 1u);
  // The replacement is kept as JSON source text, quotes included, so that it can go into the
  // description unchanged.
  EXPECT_EQ(scenario.host.descriptionValues[0].second, "\"12\"") << "a String of digits stays a String";

  // The two entries given as an Array for one function become two separate answers, which makes
  // four from three names. An answer given as a plain Object stands, while one from an Array is
  // queued.
  ASSERT_EQ(scenario.answers.size(), 4u);
  EXPECT_EQ(scenario.answers[0].answer.text, "[pic,hash=1]");
  EXPECT_FALSE(scenario.answers[0].queued);
  EXPECT_TRUE(scenario.answers[1].queued);
  EXPECT_EQ(scenario.answers[2].answer.text, "second");
  ASSERT_EQ(scenario.answers[3].answer.stores.size(), 2u);
  // A store by name is turned into its position, counted from 1 without the key: two accounts, the
  // message, then out1 as number 4. The store written as "#5" therefore reaches out2.
  EXPECT_EQ(scenario.answers[3].answer.stores[0].first, "#4");
  EXPECT_EQ(scenario.answers[3].answer.stores[1].second.integer, 6);

  ASSERT_EQ(scenario.steps.size(), 7u);
  EXPECT_EQ(scenario.steps[0].line, 10);
  // A step carries either an event or answers, so the event is dereferenced only for steps known
  // to have one.
  const ScenarioEvent& group = *scenario.steps[1].event;
  EXPECT_EQ(scenario.steps[1].line, 11);
  EXPECT_EQ(group.kind, EventKind::GroupMessage);
  EXPECT_EQ(group.groupMessage.senderAccount, 20001);
  EXPECT_EQ(group.groupMessage.botAccount, 10001) << "the host's bot by default";
  EXPECT_EQ(group.groupMessage.compareAccount, 5);
  EXPECT_EQ(group.groupMessage.messageContent, Utf8ToCp936("星糖"));
  // An explicit null gives a field without a value, just as leaving it out does for text72 below.
  // Neither is the same as an empty text.
  EXPECT_FALSE(group.groupMessage.text32.has_value());
  // Bytes given in hex are taken as they are, without the conversion to code page 936 that
  // ordinary strings such as messageContent go through.
  EXPECT_EQ(group.groupMessage.text36, "\xB3\xF5");
  EXPECT_EQ(group.groupMessage.plain16[7], 8);
  // The length is passed because the content starts with a zero byte, which would otherwise end
  // the string at once.
  EXPECT_EQ(group.groupMessage.bytes100, std::string("\0\xFF", 2));
  EXPECT_FALSE(group.groupMessage.text72.has_value());
  ASSERT_EQ(scenario.steps[2].answers.size(), 1u);
  // "once" makes the answer queued, and the result true is held as the integer 1.
  EXPECT_TRUE(scenario.steps[2].answers[0].queued);
  EXPECT_EQ(scenario.steps[2].answers[0].answer.integer, 1);
  // In a private message it is secondAccount that defaults to the host's bot.
  EXPECT_EQ(scenario.steps[3].event->privateMessage.secondAccount, 10001);
  EXPECT_EQ(scenario.steps[3].event->privateMessage.subtypeCode, 201);
  EXPECT_EQ(scenario.steps[4].event->frameworkEvent.eventType, 30);
}

// One input to refuse. All cases run in a single test, so the name is what identifies a failing
// one in the output.
struct BadCase {
  const char* name;
  std::string text;
  const char* error;  // the whole message must contain this
};

TEST(Scenario, RefusesBadInputNamingFileLineAndField) {
  const BadCase cases[] = {
      {"bad JSON", "{\n  \"events\": [\n  }\n", "s.json:3: bad JSON: syntax error"},
      {"not an object", "[1]", "s.json:1: expected a JSON Object"},
      {"not UTF-8", "{\n\n \"events\": \"\xFF\"}", "s.json:3: the file is not UTF-8 text"},
      {"unknown top member", "{\n\"evnts\": []}", "s.json:2: evnts: unknown member (allowed here: host, answers, events)"},
      {"unknown event", "{\"events\": [\n {\"event\": \"enable\"},\n {\"event\": \"groupmessage\"}]}",
       "s.json:3: events[1].event: unknown event \"groupmessage\""},
      {"missing field", "{\"events\": [\n {\"event\": \"groupMessage\",\n  \"senderAccount\": 1,\n  \"messageContent\": \"x\"}]}",
       "s.json:2: events[0]: the event groupMessage needs the field \"groupNumber\""},
      {"wrong type", "{\"events\": [{\"event\": \"groupMessage\", \"groupNumber\": 1, \"messageContent\": \"x\",\n"
                     "  \"senderAccount\": \"20001\"}]}",
       "s.json:2: events[0].senderAccount: expected an integer, found a String"},
      {"unknown field", "{\"events\": [{\"event\": \"frameworkEvent\", \"eventType\": 1, \"type\": 2}]}",
       "events[0].type: the event frameworkEvent has no field of that name (its fields: plain0, text44"},
      {"field of an event without fields", "{\"events\": [{\"event\": \"enable\", \"when\": 1}]}",
       "the event enable has no field of that name (it has no fields)"},
      {"out of range", "{\"events\": [{\"event\": \"frameworkEvent\", \"eventType\": 10000000000}]}",
       "events[0].eventType: the number does not fit in a signed 32-bit integer"},
      {"not in code page 936", "{\"events\": [{\"event\": \"groupMessage\", \"senderAccount\": 1, \"groupNumber\": 2,\n"
                               " \"messageContent\": \"\xF0\x9F\x98\x80\"}]}",
       "s.json:2: events[0].messageContent: the text holds a character that code page 936 cannot represent"},
      {"plain run too short", "{\"events\": [{\"event\": \"frameworkEvent\", \"eventType\": 1, \"plain64\": \"00\"}]}",
       "events[0].plain64: expected exactly 4 bytes (8 hex digits), found 1"},
      {"bad hex", "{\"events\": [{\"event\": \"frameworkEvent\", \"eventType\": 1, \"text44\": {\"hex\": \"zz\"}}]}",
       "events[0].text44.hex: \"zz\" is not a hex byte"},
      {"event and answer", "{\"events\": [{\"event\": \"enable\", \"answer\": \"取框架QQ\"}]}",
       "events[0]: a step has either \"event\""},
      {"unknown API", "{\"answers\": {\n\"不存在的函数\": {\"result\": \"x\"}}}",
       "s.json:2: answers.不存在的函数: \"不存在的函数\" is not a host API function"},
      {"result of the wrong type", "{\"answers\": {\"框架正在初始化\": {\"result\": \"yes\"}}}",
       "answers.框架正在初始化.result: expected true or false, found a String"},
      {"result of a function without one", "{\"answers\": {\"框架重启\": {\"result\": 1}}}", "\"框架重启\" returns nothing"},
      {"store to a missing argument", "{\"answers\": {\"发送好友消息\": {\"store\": {\"records\": []}}}}",
       "answers.发送好友消息.store.records: \"发送好友消息\" has no argument \"records\" (its address arguments: out1, out2)"},
      {"store of the wrong form", "{\"answers\": {\"取好友列表\": {\"store\": {\"records\": 5}}}}",
       "answers.取好友列表.store.records: expected an Array of records, found an integer"},
      {"record field offset", "{\"answers\": {\"取好友列表\": {\"store\": {\"records\": [{\"fields\": [\n"
                              "{\"offset\": 2, \"text\": \"x\"}]}]}}}}",
       "s.json:2: answers.取好友列表.store.records[0].fields[0].offset: an offset is a non-negative multiple of 4"},
      {"record field kind clash", "{\"answers\": {\"取好友列表\": {\"store\": {\"records\": [{\"fields\": [\n"
                                  "{\"offset\": 12, \"int32\": 1}]}]}}}}",
       "the field at offset 12 has another kind in FriendInfo"},
      {"progress without a routine", "{\"answers\": {\"发送群消息\": {\"progress\": [[1, 2]]}}}", "takes no routine"},
      {"unknown answer member", "{\"answers\": {\"发送群消息\": {\"reslt\": \"x\"}}}",
       "answers.发送群消息.reslt: unknown member (allowed here: result, store, progress)"},
      {"unknown leaveOut name", "{\"host\": {\"leaveOut\": [\"x\"]}}", "host.leaveOut[0]: \"x\" is not a host API function"},
      {"line after a comment", "{\n// a comment\n/* and\n another */\n\"events\": [{\"event\": 5}]}",
       "s.json:5: events[0].event: expected a String, found an integer"},
      {"bytes from a missing file", "{\"events\": [{\"event\": \"groupMessage\", \"senderAccount\": 1, \"groupNumber\": 2,"
                                    " \"messageContent\": \"x\", \"bytes100\": {\"file\": \"nothere.bin\"}}]}",
       "events[0].bytes100.file: cannot read the file nothere.bin"},
  };
  // Each case gets a fresh scenario and error, so no message can carry over from the case before.
  // The checks are not fatal, so one failing case does not hide the rest.
  for (const BadCase& c : cases) {
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, "s.json", &scenario, &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << "\n  expected: " << c.error << "\n  gave:     " << error;
  }
}

// LoadScenario takes a UTF-8 path, whereas the file functions here are given the folder's path
// unconverted, hence the Cp936ToUtf8 around each path.
TEST(Scenario, LoadsFilesAndResolvesPathsNextToThem) {
  test::TemporaryDirectory folder;
  // Four bytes: the hex escape ends at P, which is not a hex digit. The first byte is not valid
  // UTF-8 by itself, so the content must come through as raw bytes.
  std::string picture = "\x89PNG";
  ASSERT_TRUE(platform::WriteWholeFile(folder.File("picture.png"), picture.data(), picture.size()));
  // The picture is named without a folder, so the load succeeds only if the name is resolved next
  // to s.json.
  std::string text = R"({"answers": {"文字转语音": {"store": {"out": {"file": "picture.png"}}}}})";
  std::string path = folder.File("s.json");
  ASSERT_TRUE(platform::WriteWholeFile(path, text.data(), text.size()));
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(LoadScenario(Cp936ToUtf8(path), &scenario, &error)) << error;
  ASSERT_EQ(scenario.answers.size(), 1u);
  EXPECT_EQ(scenario.answers[0].answer.stores[0].second.bytes, picture);

  EXPECT_FALSE(LoadScenario(Cp936ToUtf8(folder.File("missing.json")), &scenario, &error));
  EXPECT_NE(error.find("missing.json: the scenario file does not exist"), std::string::npos) << error;
  // A folder exists but is no readable file, so it must give a different message from the missing
  // file above.
  EXPECT_FALSE(LoadScenario(Cp936ToUtf8(folder.path()), &scenario, &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

}  // namespace
}  // namespace xt::host
