/*
 * Runs the host program as a child process and turns the log it leaves into a HostRun: the raw
 * text plus, for JSON runs, one parsed value per line. Argument then picks values out of those
 * entries. A failed start or an unparsable line is recorded as a test expectation, and the caller
 * still gets a HostRun.
 */
#include "tests/examples/host_run.h"

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace xt::test {

namespace {

std::string ReadText(const std::string& path) {
  Bytes content;
  if (!platform::ReadWholeFile(path, &content)) return {};
  return std::string(content.view());
}

}  // namespace

std::string ExamplePluginPath(std::string_view name) { return JoinPath(BinDirectory(), LibraryFileName(name)); }

HostRun RunHost(const TemporaryDirectory& folder, const std::string& plugin, const std::string& scenarioPath,
                bool json) {
  std::string logPath = folder.File("host.log");
  std::vector<Text> words = {Text("--out"), Text(folder.File("out")), Text("--log"), Text(logPath)};
  if (json) words.emplace_back("--json");
  words.emplace_back(plugin);
  words.emplace_back(scenarioPath);
  platform::ProcessOutcome outcome = platform::RunProcess(HostProgramPath(), words);
  EXPECT_TRUE(outcome.started);
  HostRun run;
  run.exitCode = outcome.exitCode;
  run.text = ReadText(logPath);
  std::size_t start = 0;
  while (json && start < run.text.size()) {
    std::size_t end = run.text.find('\n', start);
    if (end == std::string::npos) end = run.text.size();
    // With exceptions off, a bad line becomes a discarded value; it stays in the entries, so they
    // keep matching the log's lines.
    run.entries.push_back(nlohmann::json::parse(run.text.substr(start, end - start), nullptr, false));
    EXPECT_FALSE(run.entries.back().is_discarded()) << run.text.substr(start, end - start);
    start = end + 1;
  }
  return run;
}

// The entry must hold "arguments", since operator[] on a const value cannot add a missing member.
nlohmann::json Argument(const nlohmann::json& call, const std::string& role) {
  for (const nlohmann::json& argument : call["arguments"]) {
    if (argument.value("role", "") == role) return argument["value"];
  }
  return nullptr;
}

bool WriteText(const std::string& path, std::string_view text) {
  return platform::WriteWholeFile(path, text.data(), text.size());
}

}  // namespace xt::test
