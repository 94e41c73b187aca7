// The supervising side of `xingtang-host check`: its command line, the worker processes it starts, and the findings
// it prints.
#include "host/check.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "host/check_report.h"
#include "host/folders.h"
#include "host/plugin_loader.h"
#include "host/refusal_line.h"
#include "host/session.h"
#include "host/system/host_system.h"
#include "host/text_convert.h"
#include "platform/files.h"
#include "platform/process.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

// Goes to standard output for --help and to standard error for a bad command line. The defaults
// and exit codes in it repeat those of host/check.h, so both change together. --worker and
// --resume are left out because only the supervisor passes them.
constexpr const char* kCheckUsage =
    "usage: xingtang-host check [options] PLUGIN\n"
    "\n"
    "Checks that the plugin library PLUGIN keeps the host contract: registers it with every host function described,\n"
    "reviews its information reply, delivers every kind of event with ordinary, empty, null and odd fields and from\n"
    "8 threads at once, enables, disables and enables it again, and reviews every host call it makes. Prints one line\n"
    "per finding and a summary.\n"
    "\n"
    "options:\n"
    "  -m, --message TEXT    a group message to deliver besides the check's own (a command of the plugin); repeatable\n"
    "  -o, --out FOLDER      the plugin's data directory and the check's reports (default: xingtang-host-out)\n"
    "      --json            the findings as JSON lines\n"
    "      --log FILE        the findings into FILE instead of standard output\n"
    "      --step-seconds N  how long one step may take before the plugin counts as hanging (default 60)\n"
    "  -h, --help            this text\n"
    "\n"
    "exit codes: 0 the plugin passes, 1 it cannot be loaded, 2 bad command line, 4 errors found,\n"
    "5 warnings found (and no error), 6 the check could not run\n";

// What ended a worker inside a step, as a finding of that step.
Finding FaultOf(const WorkerReport& report, int exitCode, const std::string& where) {
  // What the worker wrote about its own end comes before the exit code, since it can name the
  // signal, the host function or the seconds waited. The exit code decides only when the report
  // tells of neither a crash nor a hang.
  if (report.crash) {
    std::string what = "the plugin crashed: " + report.crash->signal + ", " + report.crash->meaning;
    if (!report.crash->hostFunction.empty()) {
      what += ", inside the host function " + report.crash->hostFunction +
              " (a bad pointer passed to the host, or a fault in a routine the host called back)";
    }
    return {Severity::Error, what, where};
  }
  if (report.hangSeconds) {
    return {Severity::Error,
            "the plugin did not return within " + std::to_string(*report.hangSeconds) +
                " seconds (it hangs, or waits for what never comes)",
            where};
  }
  // 0xC00000FD: the status a Windows process ends with when a stack overflow found no handler.
  if (static_cast<uint32_t>(exitCode) == 0xC00000FDu) {
    // As a signed int this status is -1073741571, which is why the comparison is made unsigned.
    return {Severity::Error, "the plugin crashed: a stack overflow (more stack than the thread has)", where};
  }
  if (exitCode == -1) return {Severity::Error, "the plugin ended the host's process by a signal", where};
  return {Severity::Error,
          "the plugin ended the host's process with exit code " + std::to_string(exitCode) +
              " (a sanitizer's report, if there is one, is on standard error)",
          where};
}

// Runs workers one after another, each going on after the step that stopped the one before, and
// gathers their findings and counters for a single summary. It keeps a reference to the options,
// which must outlive it.
class Supervisor {
 public:
  explicit Supervisor(const CheckOptions& options) : options_(options) {}
  int Run();

 private:
  // The flush hands each line on at once, so a log or a pipe holds whole lines even if this
  // process is ended early.
  void Line(const std::string& text) {
    std::fputs(text.c_str(), options_.out);
    std::fputc('\n', options_.out);
    std::fflush(options_.out);
  }
  // Returns the code it is given, so that a caller can refuse and leave in one statement. An empty
  // RefusalLine means that only the error stream gets the message.
  int Fail(const std::string& message, int code) {
    std::string line = RefusalLine(options_.jsonLines, options_.out == stdout, "error    ", message);
    if (!line.empty()) Line(line);
    TellRefusal(options_.err, message);
    return code;
  }
  // Runs one worker that goes on with step `resume`; its report, or nothing when it could not be started.
  std::optional<WorkerReport> RunWorker(std::size_t resume, int* exitCode);
  int Summarise();

  const CheckOptions& options_;
  std::string out_;
  std::string program_;
  // Numbers the report files, so each worker of a run writes its own: check-report-1.jsonl, then
  // check-report-2.jsonl.
  int workers_ = 0;
  FindingList findings_;
  // What the steps that ran to their end did.
  uint64_t steps_ = 0;
  uint64_t callbacks_ = 0;
  uint64_t calls_ = 0;
};

std::optional<WorkerReport> Supervisor::RunWorker(std::size_t resume, int* exitCode) {
  std::string report = JoinPath(out_, "check-report-" + std::to_string(++workers_) + ".jsonl");
  // A file of this name may be left from an earlier run; if the new worker died before writing, it
  // would be read as this worker's report.
  platform::DeleteFileAt(Utf8ToCp936(report));
  // These words are parsed by RunCheckCommand in the new process, so a change to an option's name
  // or value must be made in both places.
  std::vector<std::string> words = {"check",          "--worker", report, "--resume", std::to_string(resume), "--out", out_,
                                    "--step-seconds", std::to_string(options_.stepSeconds)};
  for (const std::string& message : options_.messages) {
    words.push_back("--message");
    words.push_back(message);
  }
  // Ends the options, so that a plugin path beginning with a dash is still taken as the plugin.
  words.push_back("--");
  words.push_back(options_.pluginPath);
  std::vector<Text> native;
  for (const std::string& word : words) native.emplace_back(Utf8ToCp936(word));
  platform::ProcessOutcome outcome = platform::RunProcess(Utf8ToCp936(program_), native);
  // Nothing is returned only when the process did not start, and exitCode then stays as the caller
  // set it. A worker that started and crashed still yields a report.
  if (!outcome.started) return std::nullopt;
  *exitCode = outcome.exitCode;
  return ReadWorkerReport(report);
}

// Each pass runs one worker and either leaves the loop or raises `resume`, because a step before
// `resume` that fails again ends the check. Say step 7 crashes: the fault is added, and the next
// worker sets the plugin up and goes on with step 8.
int Supervisor::Run() {
  // Tested before any folder is made, so a refused plugin leaves nothing on disk.
  if (std::string why = CheckPluginFile(options_.pluginPath); !why.empty()) return Fail(why, kExitPluginRefused);
  out_ = AbsolutePath(options_.outDirectory);
  for (const std::string& folder : {out_, JoinPath(out_, "data")}) {
    if (!MakeDirectories(folder)) return Fail("cannot create the folder " + folder, kExitBadInput);
  }
  program_ = system::OwnProgramPath();
  if (program_.empty()) return Fail("cannot tell where this program is, to start the check's worker", kExitCheckFailed);

  std::size_t resume = 0;
  for (;;) {
    int exitCode = -1;
    std::optional<WorkerReport> report = RunWorker(resume, &exitCode);
    if (!report) return Fail("cannot start the check's worker " + program_, kExitCheckFailed);
    if (report->unloadable) return Fail(*report->unloadable, kExitPluginRefused);
    // A worker that resumes sets the plugin up again: what those steps find was found before.
    for (const auto& [step, finding] : report->findings) {
      if (step >= resume) findings_.Add(finding);
    }
    for (const WorkerReport::Step& step : report->steps) {
      // Setup steps run again by a resumed worker are not counted twice, and the step that failed
      // adds nothing to the totals.
      if (step.index < resume || !step.done) continue;
      ++steps_;
      callbacks_ += step.callbacks;
      calls_ += step.calls;
    }
    // The worker reached its own end, which is the ordinary way out of the loop.
    if (report->ended) break;
    // A step that began and is not done is where the worker stopped; if there are several, the
    // last one is taken.
    const WorkerReport::Step* failed = nullptr;
    for (const WorkerReport::Step& step : report->steps) {
      if (!step.done) failed = &step;
    }
    // With no unfinished step there is none to resume after, so the check stops with what it has.
    if (failed == nullptr) {
      findings_.Add({Severity::Error,
                     "the check's worker ended before its first step (exit code " + std::to_string(exitCode) + ")",
                     "the check"});
      break;
    }
    Finding fault = FaultOf(*report, exitCode, failed->name);
    // Setup worked for an earlier worker and fails now, for instance step 1 when `resume` is 8.
    // This is only a note, as the fault that made the restart necessary is already listed as an
    // error and settles the exit code.
    if (resume != 0 && failed->index < resume) {
      findings_.Add({Severity::Note,
                     "the check stopped here: setting the plugin up again, " + fault.what + " [" + fault.where + "]",
                     "the check"});
      break;
    }
    findings_.Add(fault);
    // Nothing can go on without the plugin loaded, registered and enabled.
    if (failed->index < kFirstResumableCheckStep) break;
    // The failed step is skipped, not tried again, so one crash costs one step and gives one
    // finding.
    resume = failed->index + 1;
  }
  return Summarise();
}

int Supervisor::Summarise() {
  // Findings are printed only here, after the last worker, so a long check stays silent until its
  // end.
  for (const std::string& line : options_.jsonLines ? findings_.JsonLines() : findings_.Lines()) Line(line);
  std::size_t errors = findings_.Count(Severity::Error);
  std::size_t warnings = findings_.Count(Severity::Warning);
  std::size_t notes = findings_.Count(Severity::Note);
  // Notes do not keep a plugin from passing.
  bool passes = errors == 0 && warnings == 0;
  if (options_.jsonLines) {
    // An indent of -1 keeps the object on one line, as JSON lines need. The replace handler puts
    // U+FFFD for bytes in the path that are not valid UTF-8, where the default handler would
    // throw.
    Line(Json({{"type", "summary"},
               {"plugin", options_.pluginPath},
               {"errors", errors},
               {"warnings", warnings},
               {"notes", notes},
               {"passes", passes},
               {"steps", steps_},
               {"callbacks", callbacks_},
               {"calls", calls_}})
             .dump(-1, ' ', false, Json::error_handler_t::replace));
  } else {
    auto count = [](uint64_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    Line("check    " + options_.pluginPath + ": " + count(errors, "error", "errors") + ", " +
         count(warnings, "warning", "warnings") + ", " + count(notes, "note", "notes") + ": " +
         (passes ? "it passes" : "it does not pass") + " (" + count(steps_, "step", "steps") + ", " +
         count(callbacks_, "callback", "callbacks") + " called, " + count(calls_, "host call", "host calls") + ")");
  }
  // Errors outrank warnings: one error and five warnings give kExitCheckErrors.
  return errors ? kExitCheckErrors : warnings ? kExitCheckWarnings : kExitSuccess;
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  Supervisor supervisor(options);
  return supervisor.Run();
}

// Serves both the user's command and the worker's. Words are taken from left to right and the
// first bad one ends the run, so --help is answered only if nothing before it was refused.
int RunCheckCommand(const std::vector<std::string>& args) {
  CheckOptions options;
  std::string reportPath;
  std::string logPath;
  std::optional<std::size_t> resume;
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // Takes the next word whatever it looks like and moves `k` past it, so a message may itself
    // begin with a dash.
    auto value = [&](std::string* out) {
      if (k + 1 >= args.size()) {
        std::fprintf(stderr, "xingtang-host: %s needs a value\n%s", arg.c_str(), kCheckUsage);
        return false;
      }
      *out = args[++k];
      return true;
    };
    // Accepts whole numbers from `least` to 100000. "5s" fails because parsing stops at the s, and
    // a number too big for long long is clamped by strtoll and then fails the upper bound.
    auto number = [&](long long least, long long* out) {
      std::string text;
      if (!value(&text)) return false;
      char* end = nullptr;
      long long parsed = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || parsed < least || parsed > 100000) {
        std::fprintf(stderr, "xingtang-host: %s takes a whole number, not \"%s\"\n", arg.c_str(), text.c_str());
        return false;
      }
      *out = parsed;
      return true;
    };
    // An empty word and a lone dash count as positional, as does every word after "--".
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kCheckUsage, stdout);
      return kExitSuccess;
    } else if (arg == "-m" || arg == "--message") {
      std::string message;
      if (!value(&message)) return kExitBadInput;
      options.messages.push_back(message);
    } else if (arg == "-o" || arg == "--out") {
      if (!value(&options.outDirectory)) return kExitBadInput;
    } else if (arg == "--json") {
      options.jsonLines = true;
    } else if (arg == "--log") {
      if (!value(&logPath)) return kExitBadInput;
    } else if (arg == "--step-seconds") {
      long long seconds = 0;
      if (!number(1, &seconds)) return kExitBadInput;
      options.stepSeconds = static_cast<int>(seconds);
    } else if (arg == "--worker") {
      // The supervisor's own call of the worker (host/check.h); not for people.
      if (!value(&reportPath)) return kExitBadInput;
    } else if (arg == "--resume") {
      long long step = 0;
      if (!number(0, &step)) return kExitBadInput;
      resume = static_cast<std::size_t>(step);
    } else {
      std::fprintf(stderr, "xingtang-host: unknown option %s\n%s", arg.c_str(), kCheckUsage);
      return kExitBadInput;
    }
  }
  if (positional.size() != 1) {
    std::fputs(kCheckUsage, stderr);
    return kExitBadInput;
  }
  options.pluginPath = positional[0];
  // The worker branches off before the log is opened; its findings go to the report file instead.
  if (!reportPath.empty()) return RunCheckWorker(options, reportPath, resume.value_or(0));
  std::FILE* log = nullptr;
  if (!logPath.empty()) {
    // Opened only once the whole command line is accepted, so a refused one does not touch the log
    // file.
    log = OpenFileForWriting(logPath);
    if (log == nullptr) {
      std::fprintf(stderr, "xingtang-host: cannot write the log file %s\n", logPath.c_str());
      return kExitBadInput;
    }
    options.out = log;
  }
  int code = RunCheck(options);
  // The options still point at this stream while the check runs, so it is closed only after
  // RunCheck returns.
  if (log != nullptr) std::fclose(log);
  return code;
}

}  // namespace xt::host
