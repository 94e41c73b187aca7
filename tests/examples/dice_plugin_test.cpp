// The example plugin (examples/dice) loaded by xingtang-host: its information reply as the host shows it, and its
// answers to a table of group messages, read from the host's JSON log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/examples/host_run.h"
#include "tests/support/test_paths.h"

namespace xt::test {
namespace {

constexpr int64_t kBot = 10001;
constexpr int64_t kMember = 20001;
constexpr int64_t kGroup = 30001;
const char* const kUsage = "用法：.r NdM，掷 N 个（1 到 100）M 面（2 到 1000）的骰子，例如 .r 2d6";

HostRun RunDice(const TemporaryDirectory& folder, const std::string& scenarioPath, bool json = true) {
  return RunHost(folder, ExamplePluginPath("dice"), scenarioPath, json);
}

// Checks a roll answer "NdM：a + b + ... = s" (one die: "1dM：a"): the count, every face within 1..M, the sum.
// Collects the faces seen.
void ExpectRoll(const std::string& answer, int dice, int faces, std::multiset<int>* seen) {
  std::string head = std::to_string(dice) + "d" + std::to_string(faces) + "：";
  ASSERT_EQ(answer.rfind(head, 0), 0u) << answer;
  std::string rest = answer.substr(head.size());
  std::vector<int> values;
  int sum = -1;
  std::size_t at = 0;
  for (;;) {
    std::size_t used = 0;
    int value = std::stoi(rest.substr(at), &used);
    values.push_back(value);
    at += used;
    if (rest.compare(at, 3, " + ") == 0) {
      at += 3;
      continue;
    }
    if (rest.compare(at, 3, " = ") == 0) sum = std::stoi(rest.substr(at + 3), &used), at += 3 + used;
    break;
  }
  EXPECT_EQ(at, rest.size()) << answer;
  ASSERT_EQ(values.size(), static_cast<std::size_t>(dice)) << answer;
  int total = 0;
  for (int value : values) {
    EXPECT_GE(value, 1) << answer;
    EXPECT_LE(value, faces) << answer;
    total += value;
    seen->insert(value);
  }
  if (dice > 1) {
    EXPECT_EQ(sum, total) << answer;
  } else {
    EXPECT_EQ(sum, -1) << "one die has no sum: " << answer;
  }
}

TEST(DicePlugin, TheHostShowsItsInformation) {
  TemporaryDirectory folder;
  std::string scenario = folder.File("scenario.json");
  const std::string text = R"({"events": [{"event": "enable"}]})";
  ASSERT_TRUE(platform::WriteWholeFile(scenario, text.data(), text.size()));
  HostRun run = RunDice(folder, scenario);
  ASSERT_EQ(run.exitCode, 0) << run.text;
  nlohmann::json info;
  std::vector<std::string> warnings;
  std::vector<std::string> logged;
  for (const nlohmann::json& entry : run.entries) {
    if (entry["type"] == "info") info = entry;
    if (entry["type"] == "warning") warnings.push_back(entry["message"]);
    if (entry["type"] == "call" && entry["api"] == "输出日志") logged.push_back(Argument(entry, "text"));
  }
  EXPECT_EQ(info["name"], "骰子");
  EXPECT_EQ(info["author"], "星糖示例");
  EXPECT_EQ(info["version"], "1.0.0");
  EXPECT_EQ(info["sdk"], "3.6.4");
  EXPECT_EQ(info["callbacks"], nlohmann::json::parse(R"(["group message", "enable"])"));
  EXPECT_EQ(info["permissions"], nlohmann::json::parse(R"([
    {"api": "发送群消息", "state": "1", "safe": "1", "desc": "回复掷骰结果"},
    {"api": "输出日志", "state": "1", "safe": "1", "desc": "启用时写一行日志"}])"));
  EXPECT_TRUE(warnings.empty()) << run.text;
  EXPECT_EQ(logged, std::vector<std::string>{"骰子已启用：群里发 .r 2d6 试试"});
}

TEST(DicePlugin, AnswersDiceCommandsInTheGroup) {
  enum class Answer { Roll, Usage, None };
  struct Case {
    const char* message;
    Answer answer;
    int dice = 0;
    int faces = 0;
    int64_t sender = kMember;
  };
  const Case cases[] = {
      {".r 2d6", Answer::Roll, 2, 6},
      {"。r d20", Answer::Roll, 1, 20},  // the full stop a Chinese keyboard types
      {".r", Answer::Roll, 1, 6},
      {".r 3D4", Answer::Roll, 3, 4},
      {".r   100d1000  ", Answer::Roll, 100, 1000},
      {".r　2d6　", Answer::Roll, 2, 6},  // full-width spaces, as a Chinese keyboard types them
      {".r 100d6", Answer::Roll, 100, 6},
      {".r 1d2", Answer::Roll, 1, 2},
      {".r 0d6", Answer::Usage},
      {".r 101d6", Answer::Usage},
      {".r 2d1", Answer::Usage},
      {".r 2d1001", Answer::Usage},
      {".r 99999d6", Answer::Usage},
      {".r 2x6", Answer::Usage},
      {".r 2d", Answer::Usage},
      {".r d", Answer::Usage},
      {".r 2d6 please", Answer::Usage},
      {".rank", Answer::None},
      {"r 2d6", Answer::None},
      {"hello", Answer::None},
      {"", Answer::None},
      {".r 2d6", Answer::None, 0, 0, kBot},  // the bot's own message
  };
  // One scenario with every case, in order: event n + 1 is case n (event 1 is enable).
  nlohmann::json scenario = {{"host", {{"bot", kBot}}}, {"events", nlohmann::json::array({{{"event", "enable"}}})}};
  for (const Case& c : cases) {
    scenario["events"].push_back({{"event", "groupMessage"},
                                  {"senderAccount", c.sender},
                                  {"groupNumber", kGroup},
                                  {"messageContent", c.message}});
  }
  TemporaryDirectory folder;
  std::string path = folder.File("scenario.json");
  std::string text = scenario.dump(2);
  ASSERT_TRUE(platform::WriteWholeFile(path, text.data(), text.size()));
  HostRun run = RunDice(folder, path);
  ASSERT_EQ(run.exitCode, 0) << run.text;

  std::vector<std::vector<nlohmann::json>> sent(std::size(cases) + 2);  // the group messages sent, by event
  int event = 0;
  for (const nlohmann::json& entry : run.entries) {
    if (entry["type"] == "event") event = entry["index"];
    if (entry["type"] == "call" && entry["api"] == "发送群消息") sent[event].push_back(entry);
  }
  std::multiset<int> sixes;  // the faces of ".r 100d6"
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::vector<nlohmann::json>& calls = sent[k + 2];
    SCOPED_TRACE(std::string("message \"") + c.message + "\"");
    if (c.answer == Answer::None) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Argument(calls[0], "account"), kBot);
    EXPECT_EQ(Argument(calls[0], "group"), kGroup);
    std::string answer = Argument(calls[0], "message");
    if (c.answer == Answer::Usage) {
      EXPECT_EQ(answer, kUsage);
    } else {
      std::multiset<int> seen;
      ExpectRoll(answer, c.dice, c.faces, &seen);
      if (c.dice == 100 && c.faces == 6) sixes = seen;
    }
  }
  // A hundred rolls of a fair die show more than one face (all alike has the chance 6^-99).
  ASSERT_EQ(sixes.size(), 100u);
  EXPECT_GT(std::set<int>(sixes.begin(), sixes.end()).size(), 1u);
}

TEST(DicePlugin, AnswersEmptyWhileTheHostStartsUp) {
  TemporaryDirectory folder;
  std::string scenario = folder.File("scenario.json");
  const std::string text =
      R"({"answers": {"框架正在初始化": {"result": true}}, "events": [{"event": "enable"}]})";
  ASSERT_TRUE(platform::WriteWholeFile(scenario, text.data(), text.size()));
  HostRun run = RunDice(folder, scenario, false);
  EXPECT_EQ(run.exitCode, 0) << run.text;
  EXPECT_NE(run.text.find("the plugin answered empty, as it must while the host says it is initialising"),
            std::string::npos)
      << run.text;
  EXPECT_EQ(run.text.find("event 1"), std::string::npos) << run.text;
}

// The scenario docs/writing-a-plugin.md runs: the plugin answers the member's three commands and nothing else.
TEST(DicePlugin, RunsTheGuidesScenario) {
  TemporaryDirectory folder;
  HostRun run = RunDice(folder, SourcePath("examples/dice/scenario.json"), false);
  ASSERT_EQ(run.exitCode, 0) << run.text;
  EXPECT_NE(run.text.find("message=\"2d6："), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("message=\"1d20："), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(std::string("message=\"") + kUsage + "\""), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("done       6 events, 5 host calls, 0 uploads saved"), std::string::npos) << run.text;
}

}  // namespace
}  // namespace xt::test
