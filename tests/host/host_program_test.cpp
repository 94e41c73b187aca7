// xingtang-host end to end, against the small test plugins: sessions run in-process where nothing can crash, and the
// program itself as a child process for its exit codes, its refusals and the plugins that crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "contract/host_contract.h"
#include "host/session.h"
#include "host/text_convert.h"
#include "host/wire_table.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_paths.h"

namespace xt::host {
namespace {

// The variant goes between the base name and the suffix: "_cdecl" gives xt_test_plugin_cdecl, and
// no variant gives the ordinary test plugin.
std::string Plugin(const std::string& variant = "") {
  return test::JoinPath(test::BinDirectory(), "xt_test_plugin" + variant + test::PluginFileSuffix());
}

// The plugins of tests/host/plugins/faulty_plugin.cpp: one fault each.
std::string FaultyPlugin(const std::string& variant) {
  return test::JoinPath(test::BinDirectory(), "xt_faulty_plugin" + variant + test::PluginFileSuffix());
}

// A file that cannot be read gives an empty text, so a log that was never created compares equal
// to "".
std::string ReadText(const std::string& path) {
  Bytes content;
  if (!platform::ReadWholeFile(path, &content)) return {};
  return std::string(content.view());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Both runners return an exit code and the log's text. RunInProcess calls RunSession directly with
// the ordinary plugin; RunProgram starts a child process, so a plugin that crashes ends the child
// and not the test.
class HostProgramTest : public ::testing::Test {
 protected:
  // With the default name each call writes to the same path, so a test with several scenarios must
  // run each one before it writes the next.
  std::string WriteScenario(const std::string& text, const std::string& name = "scenario.json") {
    std::string path = folder_.File(name);
    EXPECT_TRUE(platform::WriteWholeFile(path, text.data(), text.size()));
    return path;
  }

  struct Outcome {
    int exitCode = -1;
    std::string log;
  };

  // Runs a session in this process; `input` feeds the prompt.
  Outcome RunInProcess(const std::string& scenarioText, bool json = false, const std::string& input = "") {
    // The options hold only a pointer to this scenario, so it has to live until RunSession has
    // returned.
    Scenario scenario;
    std::string error;
    std::string scenarioPath = WriteScenario(scenarioText);
    // An empty text stands for no scenario: it is not loaded, and the session gets a null pointer
    // instead.
    if (!scenarioText.empty()) {
      EXPECT_TRUE(LoadScenario(Cp936ToUtf8(scenarioPath), &scenario, &error)) << error;
    }
    // File paths are in code page 936 here. The platform functions and fopen take them as they
    // are, while LoadScenario, OpenFileForWriting and the session's options are given UTF-8.
    std::string logPath = folder_.File("session.log");
    std::string inputPath = folder_.File("input.txt");
    EXPECT_TRUE(platform::WriteWholeFile(inputPath, input.data(), input.size()));
    std::FILE* log = OpenFileForWriting(Cp936ToUtf8(logPath));
    std::FILE* in = std::fopen(inputPath.c_str(), "rb");
    std::FILE* err = OpenFileForWriting(Cp936ToUtf8(folder_.File("errors.txt")));
    SessionOptions options;
    options.pluginPath = Cp936ToUtf8(Plugin());
    options.outDirectory = Cp936ToUtf8(folder_.File("out"));
    options.scenario = scenarioText.empty() ? nullptr : &scenario;
    // The input file is opened either way, but the prompt runs only when there is something to
    // type.
    options.interactive = !input.empty();
    options.jsonLines = json;
    options.in = in;
    options.out = log;
    options.err = err;
    Outcome outcome;
    outcome.exitCode = RunSession(options);
    // The log must be closed before it is read: text still in the stream's buffer would otherwise
    // be absent from the file.
    std::fclose(log);
    std::fclose(in);
    std::fclose(err);
    outcome.log = ReadText(logPath);
    return outcome;
  }

  // Runs the program with the arguments and the log in a file.
  Outcome RunProgram(std::vector<std::string> arguments) {
    std::string logPath = folder_.File("program.log");
    // Several tests run the program in a loop with this one log path. Without the deletion, a run
    // that ends before it opens its log would return the log of the run before.
    platform::DeleteFileAt(logPath);
    // The options come first, and the caller's arguments, such as the plugin and the scenario,
    // follow them.
    std::vector<Text> words = {Text("--log"), Text(logPath), Text("--out"), Text(folder_.File("out"))};
    for (const std::string& argument : arguments) words.emplace_back(argument);
    auto result = platform::RunProcess(test::HostProgramPath(), words);
    EXPECT_TRUE(result.started);
    return {result.exitCode, ReadText(logPath)};
  }

  // The test framework makes a new fixture for each test, so no test sees the scenario, log or
  // output folder of another.
  test::TemporaryDirectory folder_;
};

// The "answer" entry among the events changes a host answer from that point on and takes no event
// number. The eleven entries therefore make ten events: the framework event after it is number 8
// and the last one, disable, is number 10.
const char* kFullScenario = R"({
  "host": {"bot": 10001},
  "answers": {
    "获取skey": {"result": "SKEY-SECRET"},
    "置文件下载": {"result": 7, "progress": [[0, 10], [10, 10]]},
    "发送好友消息": {"store": {"out1": 99, "out2": 3}}
  },
  "events": [
    {"event": "enable"},
    {"event": "groupMessage", "senderAccount": 20001, "groupNumber": 30001, "messageContent": "ping"},
    {"event": "groupMessage", "senderAccount": 20001, "groupNumber": 30001, "messageContent": "secret"},
    {"event": "groupMessage", "senderAccount": 20001, "groupNumber": 30001, "messageContent": "parser"},
    {"event": "groupMessage", "senderAccount": 20001, "groupNumber": 30001, "messageContent": "download"},
    {"answer": "发送群消息", "result": "sent"},
    {"event": "groupMessage", "senderAccount": 20001, "groupNumber": 30001, "messageContent": "echo 星糖"},
    {"event": "privateMessage", "firstAccount": 20001, "typeCode": 141},
    {"event": "frameworkEvent", "eventType": 42},
    {"event": "settings"},
    {"event": "disable"}
  ]
})";

TEST_F(HostProgramTest, DeliversAScenarioAndLogsEveryCall) {
  Outcome run = RunInProcess(kFullScenario);
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.log;
  const std::string& log = run.log;
  // Each text is looked for anywhere in the log, so the order of the lines is not checked. The
  // secret answer shows only its length: SKEY-SECRET has 11 characters. "sent 99 3" comes from the
  // plugin, which shows that it could read the two values the host stored through the out
  // pointers.
  for (const char* line : {
           "plugin     测试插件 0.1.0 by 星糖测试 (sdk 3.6.4)",
           "  callbacks  group message, private message, framework event, settings, enable, disable",
           "  permission 输出日志: state 1, safe 1, \"日志\"",
           "  call 1  框架正在初始化(key=***) -> false",
           "event 1    enable  (",
           "输出日志(key=***, text=\"已启用\", int32=32768, int32=16777215) -> \"\"",
           "event 2    groupMessage from 20001 to 10001 in group 30001: \"ping\"",
           "上传群图片(key=***, account=10001, group=30001, flag=false, picture=<70 bytes, PNG image>) -> \"[pic,hash=",
           "获取skey(key=***, account=10001) -> <secret, 11 bytes>",
           "text=\"skey of 11 bytes\"",
           "TextCodeParser.operation5@",
           "text=\"parser host:abc\"",
           "text=\"progress 10/10\"",
           "; note: called the routine with 10 of 10",
           "answer     发送群消息 from here on",
           "发送群消息(key=***, account=10001, group=30001, message=\"星糖\", flag=false) -> \"sent\"",
           "out1=@",
           "; stored out1=99, out2=3",
           "text=\"sent 99 3\"",
           "event 8    frameworkEvent type 42",
           "event 10   disable",
           "  result     42",
           "done       10 events,",
       }) {
    EXPECT_TRUE(Contains(log, line)) << "missing: " << line << "\n" << log;
  }
  EXPECT_FALSE(Contains(log, "SKEY-SECRET")) << log;
  EXPECT_FALSE(Contains(log, "note: the PluginKey")) << log;

  // The picture went to the uploads folder; the plugin's data directory is where the plugin wrote.
  std::string saved = ReadText(test::JoinPath(folder_.File("out"), test::JoinPath("uploads", "0004-picture.png")));
  // The hex escape ends at P, which is no hex digit, so the literal is the four bytes that open a
  // PNG file. If the picture was not saved, the text read is empty and the comparison fails
  // without an exception.
  EXPECT_EQ(saved.substr(0, 4), "\x89PNG") << log;
  EXPECT_EQ(ReadText(test::JoinPath(folder_.File("out"), test::JoinPath("data", "enabled.txt"))), "enabled");
}

// Runs the same scenario as the readable log, then parses each line by itself, which fails if an
// object is spread over two lines or other text stands between them.
TEST_F(HostProgramTest, JsonLinesAreOneObjectPerLine) {
  Outcome run = RunInProcess(kFullScenario, true);
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.log;
  std::vector<std::string> types;
  std::size_t start = 0;
  while (start < run.log.size()) {
    std::size_t end = run.log.find('\n', start);
    std::string line = run.log.substr(start, end - start);
    // A last line without a newline is still taken whole, and the loop then ends. For "a\nb" the
    // start moves from 0 to 2 and then to 3, the size of the text.
    start = end == std::string::npos ? run.log.size() : end + 1;
    // With exceptions turned off, a line that is not JSON comes back as a discarded value, and the
    // assertion can then print the line.
    auto json = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << line;
    types.push_back(json["type"]);
    if (json["type"] == "saved") {
      EXPECT_EQ(json["mediaType"], "PNG image");
    } else if (json["type"] == "info") {
      EXPECT_EQ(json["name"], "测试插件");
    } else if (json["type"] == "call" && json.contains("key")) {
      // The condition above lets calls without a key pass. Reading an absent member with [] would
      // add a null one, and the comparison with "***" would fail.
      EXPECT_EQ(json["key"], "***");
      EXPECT_EQ(json["keyMatches"], true);
    }
  }
  // Keeps the fixed indices below within the list: five lines at the start and a separate last
  // one.
  ASSERT_GE(types.size(), 6u);
  EXPECT_EQ(types[0], "load");
  EXPECT_EQ(types[1], "initialise");
  EXPECT_EQ(types[2], "call");
  EXPECT_EQ(types[3], "reply");
  EXPECT_EQ(types[4], "info");
  EXPECT_EQ(types.back(), "done");
}

TEST_F(HostProgramTest, ThePromptDeliversTypedMessages) {
  // Event 1 is an enable that nobody typed. /from and /group change the sender and group of the
  // messages after them, and /answer stands between two echoes so that only the second gets "ok".
  // /nonsense must be reported without ending the prompt, and the line after /quit must stay
  // unread.
  Outcome run = RunInProcess("", false, "ping\n/from 555\n/group 777\necho hi\n/answer 发送群消息 {\"result\": \"ok\"}\n"
                                        "echo again\n/private 166\n/event 9\n/private 141 201 你好 世界\n/nonsense\n/quit\n"
                                        "not delivered\n");
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.log;
  // The field lines name the fields that hold something and count the rest: the private message
  // has 8 named and 10 empty, the group message 4 named and 12 empty.
  for (const char* line : {
           "event 1    enable",
           "event 2    groupMessage from 20001 to 10000 in group 30001: \"ping\"  (prompt)",
           "上传群图片(",
           "event 3    groupMessage from 555 to 10000 in group 777: \"echo hi\"",
           "message=\"hi\"",
           "answer set for 发送群消息",
           "message=\"again\", flag=false) -> \"ok\"",
           "privateMessage 555 / 10000, type 166",
           "frameworkEvent type 9",
           // A private message's text goes into every Text field of its record; the log shows what was delivered.
           "  fields     firstAccount=555, secondAccount=10000, text68=\"你好 世界\", typeCode=141, subtypeCode=201, "
           "text104=\"你好 世界\", text108=\"你好 世界\", text116=\"你好 世界\"; 10 fields 0 or null",
           "  fields     senderAccount=555, botAccount=10000, groupNumber=777, messageContent=\"echo hi\"; 12 fields 0 or "
           "null",
           "not understood",
       }) {
    EXPECT_TRUE(Contains(run.log, line)) << "missing: " << line << "\n" << run.log;
  }
  EXPECT_FALSE(Contains(run.log, "not delivered")) << run.log;
}

TEST_F(HostProgramTest, AnInitialisingHostGetsAnEmptyReplyAndDeliversNothing) {
  // The scenario has an event although none may be delivered: without one, the absence of "event
  // 1" from the log would prove nothing. The empty reply is the right one here, so the exit code
  // is still that of success.
  Outcome run = RunInProcess(R"({"answers": {"框架正在初始化": {"result": true}}, "events": [{"event": "enable"}]})");
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.log;
  EXPECT_TRUE(Contains(run.log, "框架正在初始化(key=***) -> true")) << run.log;
  EXPECT_TRUE(Contains(run.log, "the plugin answered empty, as it must while the host says it is initialising"));
  EXPECT_FALSE(Contains(run.log, "event 1")) << run.log;
}

TEST_F(HostProgramTest, AFunctionLeftOutOfTheDescriptionIsNotCalled) {
  // "ping" is the message that makes the plugin upload a picture. With the upload left out of the
  // description, the plugin must still answer, and its message is then empty.
  Outcome run = RunInProcess(R"({"host": {"leaveOut": ["上传群图片"]},
    "events": [{"event": "groupMessage", "senderAccount": 1, "groupNumber": 2, "messageContent": "ping"}]})");
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.log;
  // The expected count is taken from the function table, so it stays right when the table grows.
  std::string described = "with " + std::to_string(kHostFunctionCount - 1) + " host functions described";
  EXPECT_TRUE(Contains(run.log, described)) << run.log;
  EXPECT_FALSE(Contains(run.log, "上传群图片(")) << run.log;
  EXPECT_TRUE(Contains(run.log, "发送群消息(key=***, account=10000, group=2, message=\"\", flag=false)")) << run.log;
}

TEST_F(HostProgramTest, TheProgramRunsAScenarioFile) {
  // The same kind of session as the in-process tests, but through the program's command line: the
  // plugin first, then the scenario file.
  std::string scenario = WriteScenario(
      R"({"events": [{"event": "enable"}, {"event": "groupMessage", "senderAccount": 1, "groupNumber": 2, "messageContent": "ping"}]})");
  Outcome run = RunProgram({Plugin(), scenario});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_TRUE(Contains(run.log, "saved      picture of call")) << run.log;
  EXPECT_TRUE(Contains(run.log, "done       2 events")) << run.log;
}

TEST_F(HostProgramTest, RefusesBrokenPluginsWithAClearMessage) {
  std::string scenario = WriteScenario(
      R"({"events": [{"event": "groupMessage", "senderAccount": 1, "groupNumber": 2, "messageContent": "ping"}]})");
  std::string notAPlugin = folder_.File("notes.txt");
  // The length is given by hand and must match the text: "just text" has 9 bytes.
  ASSERT_TRUE(platform::WriteWholeFile(notAPlugin, "just text", 9));
  struct Case {
    std::string plugin;
    int exitCode;
    std::string message;
  };
  // The first two plugins can be loaded but fail at the export or at the information reply; the
  // other three paths fail before any plugin code can run. All five give exit code 1, so only the
  // message tells the reasons apart.
  std::vector<Case> cases = {
      {Plugin("_noexport"), 1, "does not export 初始化: it is not a plugin for this host"},
      {Plugin("_notjson"), 1, "the plugin's information reply is malformed: the reply is not JSON"},
      {folder_.File("missing") + test::PluginFileSuffix(), 1, "the file does not exist"},
      {notAPlugin, 1, "is not a plugin this host can load"},
      {folder_.path(), 1, "is a folder, not a plugin library"},
  };
#if defined(__i386__)
  // The callback takes one pointer, 4 bytes on i686. A stdcall function removes it from the stack
  // itself, while a cdecl one leaves that to its caller, hence 0 instead of 4.
  cases.push_back({Plugin("_cdecl"), 1,
                   "the group message callback removed 0 bytes of arguments from the stack instead of 4: it must be "
                   "stdcall with one pointer argument"});
#else
  // The same plugin as in the i686 case must run through here, so its row expects exit code 0 and
  // the closing line of a normal session.
  cases.push_back({Plugin("_cdecl"), 0, "done       1 events"});  // one calling convention: nothing to get wrong
  // What a callback can still break of it: the registers a callee keeps.
  cases.push_back({FaultyPlugin("_convention"), 1,
                   "the group message callback did not preserve rbx, which the calling convention has a callee keep"});
#endif
  for (const Case& c : cases) {
    Outcome run = RunProgram({c.plugin, scenario});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.plugin << "\n" << run.log;
    EXPECT_TRUE(Contains(run.log, c.message)) << c.plugin << "\n" << run.log;
  }
}

// A host warns of what the contract lets a plugin get wrong without a refusal: a call of a function it did not ask
// permission for (once per function), and an 初始化 that never asked whether the host is still starting up (unless
// the description did not offer the question).
TEST_F(HostProgramTest, WarnsOfUnaskedCallsAndAnUnaskedStartUpQuestion) {
  // The text starts with the line's indentation, because the check for the warning's place below
  // compares it from the start of a line.
  const std::string unasked =
      "  warning    the plugin calls 发送群消息 without asking permission for it (its information reply has no "
      "\"data.needapilist.发送群消息\")";
  const std::string noQuestion = "  warning    初始化 never asked \"框架正在初始化\" whether the host is still starting up";
  // The same message comes twice, so a plugin that calls without asking does so twice, and a count
  // of one shows that the warning is not repeated. The outer braces are left off so that a case
  // can put "host" in front.
  const std::string twoGreetings =
      R"("events": [{"event": "groupMessage", "senderAccount": 1, "groupNumber": 2, "messageContent": "你好"},
                    {"event": "groupMessage", "senderAccount": 1, "groupNumber": 2, "messageContent": "你好"}])";
  struct Case {
    std::string plugin;
    std::string scenario;
    std::size_t unaskedWarnings;
    bool questionWarning;
  };
  // The last two rows use the same plugin. Only the description differs: when the question is left
  // out of it, not asking is no fault and no warning may come.
  const Case cases[] = {
      {FaultyPlugin(""), "{" + twoGreetings + "}", 0, false},
      {FaultyPlugin("_unasked"), "{" + twoGreetings + "}", 1, false},
      {FaultyPlugin("_noask"), "{" + twoGreetings + "}", 0, true},
      {FaultyPlugin("_noask"), R"({"host": {"leaveOut": ["框架正在初始化"]}, )" + twoGreetings + "}", 0, false},
  };
  for (const Case& c : cases) {
    Outcome run = RunProgram({c.plugin, WriteScenario(c.scenario)});
    EXPECT_EQ(run.exitCode, 0) << c.plugin << "\n" << run.log;
    std::size_t warnings = 0;
    // Counts the warnings by searching again from one character after the last match, until
    // nothing more is found.
    for (std::size_t at = run.log.find(unasked); at != std::string::npos; at = run.log.find(unasked, at + 1)) ++warnings;
    EXPECT_EQ(warnings, c.unaskedWarnings) << c.plugin << "\n" << run.log;
    EXPECT_EQ(Contains(run.log, noQuestion), c.questionWarning) << c.plugin << "\n" << run.log;
    // The warning follows the call it is about.
    if (c.unaskedWarnings != 0) {
      // Joins the end of the call's line and the warning with a single newline, so no other line
      // may stand between them.
      EXPECT_TRUE(Contains(run.log, "\"收到\", flag=false) -> \"\"\n" + unasked)) << run.log;
    }
  }
}

TEST_F(HostProgramTest, ReportsWhichCallbackCrashed) {
  struct Case {
    const char* message;
    const char* report;
  };
  // The first message makes the plugin's callback crash; the second makes the crash happen within
  // a host function that the plugin calls, and the report must name that function.
  const Case cases[] = {
      {"crash", "crash      the plugin crashed in the group message callback (event 2, "},
      {"badtext", "inside the host function 发送群消息"},
  };
  for (const Case& c : cases) {
    std::string scenario = WriteScenario(std::string(R"({"events": [{"event": "enable"},
      {"event": "groupMessage", "senderAccount": 1, "groupNumber": 2, "messageContent": ")") + c.message + "\"}]}");
    Outcome run = RunProgram({Plugin(), scenario});
    // Exit code 3 sets a crash apart from a refused plugin, which gives 1, and from bad input,
    // which gives 2.
    EXPECT_EQ(run.exitCode, 3) << run.log;
    EXPECT_TRUE(Contains(run.log, c.report)) << run.log;
    EXPECT_TRUE(Contains(run.log, "SIGSEGV, an invalid memory access")) << run.log;
    EXPECT_TRUE(Contains(run.log, "scenario.json:2)")) << "the crash names the event's line\n" << run.log;
  }
}

TEST_F(HostProgramTest, BadScenarioInputRunsNothing) {
  // The event's name is misspelt on purpose, with one s, so that it matches no known event.
  std::string scenario = WriteScenario("{\"events\": [{\"event\": \"groupMesage\"}]}");
  Outcome run = RunProgram({Plugin(), scenario});
  EXPECT_EQ(run.exitCode, 2);
  // RunProgram deleted any earlier log, so an empty text here means that this run wrote none. The
  // output folder must not exist either, which shows that the scenario is read before anything is
  // created.
  EXPECT_EQ(run.log, "") << "the log is not even opened";
  EXPECT_FALSE(platform::PathExists(folder_.File("out")));
}

}  // namespace
}  // namespace xt::host
