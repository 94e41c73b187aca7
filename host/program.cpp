// xingtang-host: the substitute host. Loads a plugin, registers it, delivers events from a scenario file or the
// prompt, and prints every host call the plugin makes. docs/xingtang-host.md is its manual.
#include <cstdio>
#include <string>
#include <vector>

#include "host/check.h"
#include "host/display.h"
#include "host/program_entry.h"
#include "host/scenario.h"
#include "host/session.h"
#include "host/text_convert.h"

namespace {

// Goes to standard output for --help and to standard error after a command-line mistake.
// RunProgram matches the option names by hand, so a new option has to be added both here and in
// its loop.
constexpr const char* kUsage =
    "usage: xingtang-host [options] PLUGIN [SCENARIO]\n"
    "       xingtang-host check [options] PLUGIN    (a conformance run of the plugin: xingtang-host check --help)\n"
    "\n"
    "Loads the plugin library PLUGIN, registers it through its export 初始化 with a description of every host API\n"
    "function, checks and shows its information reply, delivers the events of SCENARIO (a JSON file) and prints a\n"
    "log of every host call the plugin makes.\n"
    "\n"
    "options:\n"
    "  -s, --scenario FILE   the scenario (instead of the second argument)\n"
    "  -i, --interactive     a prompt after the scenario: type a group message and see what happens\n"
    "  -o, --out FOLDER      where uploads and the plugin's data directory go (default: xingtang-host-out)\n"
    "      --json            the log as JSON lines\n"
    "      --log FILE        the log into FILE instead of standard output\n"
    "      --list-api[=markdown]  print the host API functions this host offers, and exit\n"
    "  -h, --help            this text\n"
    "\n"
    "exit codes: 0 done, 1 the plugin was refused, 2 bad command line or scenario, 3 the plugin crashed\n";

}  // namespace

namespace xt::host {

// The program, given its arguments as UTF-8 (the entry of host/system/<system>/program_entry.cpp converts them).
int RunProgram(const std::vector<std::string>& args) {
  // The word "check" is a command only in first place; RunCheckCommand gets the arguments after it
  // and deals with its own options.
  if (!args.empty() && args[0] == "check") return RunCheckCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  xt::host::SessionOptions options;
  std::string scenarioPath;
  std::string logPath;
  std::vector<std::string> positional;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // Takes the argument after the current one as the option's value. It advances the loop's own
    // k, so for "--log a.txt" the loop does not meet "a.txt" again as a positional. The next
    // argument is taken as it is, even when it starts with "-".
    auto value = [&](std::string* out) {
      if (k + 1 >= args.size()) {
        std::fprintf(stderr, "xingtang-host: %s needs a value\n%s", arg.c_str(), kUsage);
        return false;
      }
      *out = args[++k];
      return true;
    };
    // Help and the API lists return at once, so the arguments after them are not looked at.
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return xt::host::kExitSuccess;
    } else if (arg == "--list-api" || arg == "--list-api=text") {
      std::fputs(xt::host::WireTableText().c_str(), stdout);
      return xt::host::kExitSuccess;
    } else if (arg == "--list-api=markdown") {
      std::fputs(xt::host::WireTableMarkdown().c_str(), stdout);
      return xt::host::kExitSuccess;
    } else if (arg == "-s" || arg == "--scenario") {
      if (!value(&scenarioPath)) return xt::host::kExitBadInput;
    } else if (arg == "-o" || arg == "--out") {
      if (!value(&options.outDirectory)) return xt::host::kExitBadInput;
    } else if (arg == "--log") {
      if (!value(&logPath)) return xt::host::kExitBadInput;
    } else if (arg == "-i" || arg == "--interactive") {
      options.interactive = true;
    } else if (arg == "--json") {
      options.jsonLines = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      // A lone "-" or an empty argument does not come here and counts as positional.
      std::fprintf(stderr, "xingtang-host: unknown option %s\n%s", arg.c_str(), kUsage);
      return xt::host::kExitBadInput;
    } else {
      positional.push_back(arg);
    }
  }
  // PLUGIN is required, and the scenario may come as the second positional or through -s, but not
  // both: "p s.json" passes, "-s s.json p t.json" gets the usage text.
  if (positional.empty() || positional.size() > 2 || (positional.size() == 2 && !scenarioPath.empty())) {
    std::fputs(kUsage, stderr);
    return xt::host::kExitBadInput;
  }
  options.pluginPath = positional[0];
  if (positional.size() == 2) scenarioPath = positional[1];
  // With neither a scenario nor a prompt the session would have no source of events.
  if (scenarioPath.empty() && !options.interactive) {
    std::fputs("xingtang-host: give a scenario, or -i for the prompt\n", stderr);
    return xt::host::kExitBadInput;
  }

  // The whole scenario is checked before the plugin is even loaded: bad input runs nothing.
  xt::host::Scenario scenario;
  if (!scenarioPath.empty()) {
    std::string error;
    if (!xt::host::LoadScenario(scenarioPath, &scenario, &error)) {
      std::fprintf(stderr, "xingtang-host: %s\n", error.c_str());
      return xt::host::kExitBadInput;
    }
    // The session gets a pointer, so the scenario is declared outside this block to outlive
    // RunSession.
    options.scenario = &scenario;
  }
  // Opened after the scenario has been accepted, so a bad scenario leaves an existing log file as
  // it was.
  std::FILE* log = nullptr;
  if (!logPath.empty()) {
    log = xt::host::OpenFileForWriting(logPath);
    if (log == nullptr) {
      std::fprintf(stderr, "xingtang-host: cannot write the log file %s\n", logPath.c_str());
      return xt::host::kExitBadInput;
    }
    options.out = log;
  }
  // The log is closed only after the session has returned, since options.out points at it until
  // then.
  int code = xt::host::RunSession(options);
  if (log != nullptr) std::fclose(log);
  return code;
}

}  // namespace xt::host
