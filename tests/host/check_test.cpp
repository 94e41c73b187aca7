// xingtang-host check, run as a plugin's own CI runs it: it passes the plugins that keep the contract (星糖, the
// examples, the host's test plugins), and finds the one fault of each plugin of a table of faulty ones, and nothing
// else, with the exit code a CI reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/check.h"
#include "host/session.h"
#include "host/text_convert.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_paths.h"

namespace xt::host {
namespace {

std::string InBin(const std::string& file) { return test::JoinPath(test::BinDirectory(), file); }

std::string ReadText(const std::string& path) {
  Bytes content;
  if (!platform::ReadWholeFile(path, &content)) return {};
  return std::string(content.view());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

bool IsFindingLine(const std::string& line) {
  return line.rfind("error ", 0) == 0 || line.rfind("warning ", 0) == 0 || line.rfind("note ", 0) == 0;
}

struct CheckRun {
  CheckRun(std::string path, std::vector<std::string> arguments) : plugin(std::move(path)), options(std::move(arguments)) {}
  std::string plugin;  // a path
  std::vector<std::string> options;
  int exitCode = -1;
  std::string output;
};

// Runs the checks at once, a few at a time, each with an output folder of its own; fills in their exit codes and
// outputs.
void RunChecks(std::vector<CheckRun>& runs, const test::TemporaryDirectory& folder) {
  std::vector<std::thread> threads;
  std::size_t next = 0;
  std::mutex mutex;
  auto work = [&] {
    for (;;) {
      std::size_t k;
      {
        std::lock_guard lock(mutex);
        if (next == runs.size()) return;
        k = next++;
      }
      CheckRun& run = runs[k];
      std::string out = folder.File("check-" + std::to_string(k));
      std::string log = out + ".log";
      std::vector<Text> words = {Text("check"), Text("--log"), Text(log), Text("--out"), Text(out)};
      // The process's words are code page 936, as the paths are; the options are written in UTF-8 here.
      for (const std::string& option : run.options) words.emplace_back(Utf8ToCp936(option));
      words.emplace_back(run.plugin);
      auto outcome = platform::RunProcess(test::HostProgramPath(), words);
      run.exitCode = outcome.started ? outcome.exitCode : -2;
      run.output = ReadText(log);
    }
  };
  for (int k = 0; k < 4; ++k) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
}

// The plugins the check must pass: 星糖 and the examples (from the build: XT_CHECK_PASSING_PLUGINS), the host's own
// test plugins. Each passes with no error or warning, every step run, its callbacks called from 8 threads too.
TEST(Check, PassesThePluginsThatKeepTheContract) {
  std::vector<CheckRun> runs;
  std::string passing = XT_CHECK_PASSING_PLUGINS;
  for (std::size_t start = 0; start <= passing.size();) {
    std::size_t end = std::min(passing.find('|', start), passing.size());
    runs.emplace_back(InBin(passing.substr(start, end - start)), std::vector<std::string>{"--json"});
    start = end + 1;
  }
  for (const char* own : {"xt_test_plugin", "xt_faulty_plugin"}) {
    runs.emplace_back(InBin(std::string(own) + test::PluginFileSuffix()), std::vector<std::string>{"--json"});
  }
  ASSERT_GE(runs.size(), 4u);
  test::TemporaryDirectory folder;
  RunChecks(runs, folder);
  for (const CheckRun& run : runs) {
    EXPECT_EQ(run.exitCode, 0) << run.plugin << "\n" << run.output;
    std::vector<std::string> lines = Lines(run.output);
    ASSERT_FALSE(lines.empty()) << run.plugin;
    // Notes may come first (they are never faults), then the summary.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
      auto finding = nlohmann::json::parse(lines[k], nullptr, false);
      EXPECT_TRUE(finding.is_object() && finding["severity"] == "note") << run.plugin << "\n" << run.output;
    }
    auto summary = nlohmann::json::parse(lines.back(), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << lines.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["passes"], true) << run.plugin;
    EXPECT_EQ(summary["errors"], 0);
    EXPECT_EQ(summary["warnings"], 0);
    EXPECT_EQ(summary["steps"], 22) << run.plugin;
    EXPECT_GT(summary["callbacks"].get<int>(), 8 * 16) << "the concurrent delivery ran\n" << run.plugin;
  }
}

// One plugin per fault: the check finds that fault (each expected finding a part of one finding line, and no other
// finding), says where, and ends with the exit code for it.
TEST(Check, FindsTheFaultOfEachFaultyPlugin) {
  struct Row {
    std::string plugin;  // the file's name without its suffix
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> findings;
    std::vector<std::string> mentions = {};  // more that the output says somewhere
  };
  const std::vector<Row> rows = {
#if defined(__i386__)
      {"xt_faulty_plugin_convention", {}, kExitCheckErrors,
       {"error    the group message callback removed 0 bytes of arguments from the stack instead of 4: it must be "
        "stdcall with one pointer argument  [the group message callback (ordinary fields), and 5 more places]"}},
#else
      // x86_64 has one calling convention; what a callback can still break of it is the registers it must keep.
      {"xt_faulty_plugin_convention", {}, kExitCheckErrors,
       {"error    the group message callback did not preserve rbx, which the calling convention has a callee keep  "
        "[the group message callback (ordinary fields), and 5 more places]"}},
#endif
      {"xt_faulty_plugin_unasked", {}, kExitCheckWarnings,
       {"warning  calls 发送群消息 without asking permission for it (its information reply has no "
        "\"data.needapilist.发送群消息\")  [the group message callback (ordinary fields), and 2 more places]"}},
      {"xt_faulty_plugin_utf8", {}, kExitCheckErrors,
       {"error    the reply is not code page 936 text  [the information reply]",
        "warning  member \"appname\" holds \"有错的插件\" in UTF-8, which a host reads as \"鏈夐敊鐨勬彃浠",
        "warning  passes 输出日志 the text \"已启用\" in UTF-8, which a host reads as \"宸插惎鐢",
        "warning  passes 发送群消息 the message \"收到\" in UTF-8, which a host reads as \"鏀跺埌\": host calls take "
        "code page 936"}},
      // The crash ends the worker; the check reports it and goes on with the next step (20 of 22 steps end).
      {"xt_faulty_plugin_crash", {}, kExitCheckErrors,
       {"error    the plugin crashed: SIGSEGV, an invalid memory access  [the group message callback (null fields), "
        "and 1 more place]"},
       {"it does not pass (20 steps"}},
      {"xt_faulty_plugin_badinfo", {}, kExitCheckErrors,
       {"error    member \"appv\" is missing  [the information reply]",
        "error    callback \"groupmsaddres\" must be a JSON integer (the callback's address), not a String",
        "error    the permission request \"data.needapilist.发送群消息\": \"state\" must be \"0\" or \"1\", not \"2\""}},
      {"xt_faulty_plugin_outside", {}, kExitCheckErrors,
       {"error    callback \"setproaddres\" = 0x", "error    callback \"eventmsaddres\" = 0x"},
       {"lies in another module (", "xingtang-host", "), not in the plugin; the check does not call it",
        "lies in the plugin's data, not in its code"}},
      {"xt_faulty_plugin_writes", {}, kExitCheckErrors,
       {"error    the private message callback wrote into the host's event record (a plugin copies it and never "
        "writes it)  [the private message callback (ordinary fields), and 2 more places]"}},
      // 1.5 MiB of stack: a host's thread has 1 MiB.
      {"xt_faulty_plugin_stack", {}, kExitCheckErrors,
       {"error    the plugin crashed: SIGSEGV, a stack overflow (more stack than the thread has)  [the settings "
        "callback, and 1 more place]"}},
      {"xt_faulty_plugin_hang", {"--step-seconds", "3"}, kExitCheckErrors,
       {"error    the plugin did not return within 3 seconds (it hangs, or waits for what never comes)  [the "
        "framework event callback (odd fields), and 1 more place]"}},
      {"xt_faulty_plugin_noask", {}, kExitCheckWarnings,
       {"warning  初始化 never asked \"框架正在初始化\" whether the host is still starting up"}},
      {"xt_faulty_plugin_nulltext", {}, kExitCheckErrors,
       {"error    calls 发送群消息: argument 3: a Text passed as a null pointer (an empty Text is \"\")  [the group "
        "message callback (empty fields), and 2 more places]"}},
      {"xt_test_plugin_notjson", {}, kExitCheckErrors,
       {"error    the reply is not JSON: parse error at line 1", "warning  初始化 never asked \"框架正在初始化\""}},
      // The messages a check is given go to the group message callback besides its own (a step more).
      {"xt_faulty_plugin_unasked", {"--message", "你好"}, kExitCheckWarnings,
       {"[the group message callback (ordinary fields), and 3 more places]"}, {"(23 steps"}},
      // What cannot be loaded is not checked: exit code 1, the reason.
      {"xt_test_plugin_noexport", {}, kExitPluginRefused, {"does not export 初始化: it is not a plugin for this host"}},
      {"no_such_plugin", {}, kExitPluginRefused, {"the file does not exist"}},
  };
  std::vector<CheckRun> runs;
  for (const Row& row : rows) runs.emplace_back(InBin(row.plugin + test::PluginFileSuffix()), row.options);
  test::TemporaryDirectory folder;
  RunChecks(runs, folder);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    const CheckRun& run = runs[k];
    EXPECT_EQ(run.exitCode, row.exitCode) << row.plugin << "\n" << run.output;
    std::vector<std::string> findings;
    for (const std::string& line : Lines(run.output)) {
      if (IsFindingLine(line)) findings.push_back(line);
    }
    EXPECT_EQ(findings.size(), row.findings.size()) << row.plugin << "\n" << run.output;
    for (const std::string& expected : row.findings) {
      bool found = std::any_of(findings.begin(), findings.end(),
                               [&](const std::string& line) { return line.find(expected) != std::string::npos; });
      EXPECT_TRUE(found) << row.plugin << ": missing " << expected << "\n" << run.output;
    }
    for (const std::string& mention : row.mentions) {
      EXPECT_NE(run.output.find(mention), std::string::npos) << row.plugin << ": missing " << mention << "\n"
                                                             << run.output;
    }
  }
}

TEST(Check, RefusesABadCommandLine) {
  test::TemporaryDirectory folder;
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"check"}, {"check", "--step-seconds", "0", "x"}, {"check", "--frobnicate", "x"}, {"check", "a", "b"}}) {
    std::vector<Text> words;
    for (const std::string& word : arguments) words.emplace_back(word);
    auto outcome = platform::RunProcess(test::HostProgramPath(), words);
    EXPECT_EQ(outcome.exitCode, kExitBadInput) << arguments.size();
  }
}

}  // namespace
}  // namespace xt::host
