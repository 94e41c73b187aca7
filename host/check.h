// `xingtang-host check PLUGIN`: a conformance run of any plugin, for a plugin's own CI. It registers the plugin with
// the host's full API description, reviews its information reply member by member, checks that each callback lies in
// the plugin's code and keeps the calling convention, delivers every kind of event with ordinary, empty, null and odd
// fields, then all of them from 8 threads at once, enables, disables and enables it again, and reviews every host
// call the plugin makes (permission, the stand-ins' notes, texts in UTF-8). Every callback runs on a thread whose
// stack is the host's, 1 MiB. docs/xingtang-host.md describes the findings and the exit codes.
//
// The check runs the plugin in a worker process (the same program, `check --worker`), so that a crash or a hang of
// the plugin is a finding and not the end of the check: the supervising process reads the worker's report
// (host/check_report.h), reports the fault, and starts a new worker that sets the plugin up again and goes on after
// the step that failed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace xt::host {

// Exit codes of a check (0: the plugin passes; 1 and 2 as xingtang-host's own).
inline constexpr int kExitCheckErrors = 4;     // at least one error
inline constexpr int kExitCheckWarnings = 5;   // warnings, but no error
inline constexpr int kExitCheckFailed = 6;     // the check itself could not run (its worker could not be started)

// The stack of the threads the host calls a plugin on.
inline constexpr std::size_t kHostThreadStack = 1024 * 1024;
// The threads of the concurrent delivery.
inline constexpr std::size_t kConcurrentThreads = 8;
// The steps before this one set the plugin up (load, 初始化, enable); a worker that resumes after a fault runs them
// again, and a fault in one of them ends the check.
inline constexpr std::size_t kFirstResumableCheckStep = 3;

struct CheckOptions {
  std::string pluginPath;                          // UTF-8
  std::string outDirectory = "xingtang-host-out";  // UTF-8: the plugin's data directory and the worker's reports
  std::vector<std::string> messages;               // UTF-8: group messages to deliver besides the check's own
  bool jsonLines = false;                          // the findings as JSON lines
  int stepSeconds = 60;                            // how long one step may take before it counts as a hang
  std::FILE* out = stdout;                         // the findings and the summary (and why a plugin cannot be
                                                   // loaded, when it is not standard output)
  std::FILE* err = stderr;                         // why a plugin cannot be loaded, a bad command line
};

// Runs the check (the supervising side); returns its exit code: 0, kExitPluginRefused when the plugin cannot be
// loaded, kExitBadInput, kExitCheckErrors, kExitCheckWarnings or kExitCheckFailed.
int RunCheck(const CheckOptions& options);

// The worker: checks the plugin, writing its report to `reportPath` (UTF-8). When `resumeAt` is not 0 it sets the
// plugin up (load, 初始化, enable) and goes on with step `resumeAt`.
int RunCheckWorker(const CheckOptions& options, const std::string& reportPath, std::size_t resumeAt);

// The command line after the word "check" (UTF-8): parses it and runs the check, or the worker.
int RunCheckCommand(const std::vector<std::string>& args);

}  // namespace xt::host
