// The report of a check: what its worker process writes as it goes, what the supervising process reads back when the
// worker has ended (however it ended), and the list of findings the check prints.
//
// The worker writes one JSON object per line and flushes each, so that the report holds everything up to the moment
// a fault ended the process:
//   {"type": "step", "step": n, "name": "..."}           step n begins (names are UTF-8, as findings are)
//   {"type": "finding", "step": n, "severity": ..., "what": ..., "where": ...}
//   {"type": "done", "step": n, "callbacks": c, "calls": h}   step n ended, having called c callbacks and seen h host
//                                                         calls
//   {"type": "crash", "in": ..., "signal": ..., "meaning": ..., "hostFunction": ...}   (host/guarded_call.h)
//   {"type": "hang", "step": n, "seconds": s}            step n took longer than the worker allows
//   {"type": "unloadable", "message": ...}               the plugin cannot be loaded: nothing could be checked
//   {"type": "end"}                                      every step ran
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/finding.h"

namespace xt::host {

// The worker's side. Thread-safe: findings may come from any thread. A finding already written (the same severity,
// what and where) is not written again.
class ReportWriter {
 public:
  explicit ReportWriter(std::FILE* file) : file_(file) {}

  void Step(std::size_t step, const std::string& name);
  void Done(std::size_t step, uint64_t callbacks, uint64_t calls);
  void Add(std::size_t step, const Finding& finding);
  void Hang(std::size_t step, int seconds);
  void Unloadable(const std::string& message);
  void End();

 private:
  void Write(const std::string& line);

  std::mutex mutex_;
  std::FILE* file_;
  std::set<std::tuple<Severity, std::string, std::string>> written_;
};

// The supervisor's side: a report as read back.
struct WorkerReport {
  struct Step {
    std::size_t index = 0;
    std::string name;
    bool done = false;
    uint64_t callbacks = 0;  // callbacks called and host calls seen in the step (once it is done)
    uint64_t calls = 0;
  };
  std::vector<Step> steps;  // in the order they began
  std::vector<std::pair<std::size_t, Finding>> findings;
  struct Crash {
    std::string in, signal, meaning, hostFunction;
  };
  std::optional<Crash> crash;
  std::optional<int> hangSeconds;
  std::optional<std::string> unloadable;
  bool ended = false;
};

// Reads a report file (UTF-8 path); lines that are not the worker's (a cut-off last line) are skipped.
WorkerReport ReadWorkerReport(const std::string& utf8Path);

// The findings of a check, merged: the same severity and what in several places count once, with their first place
// and the number of others.
class FindingList {
 public:
  void Add(const Finding& finding);

  std::size_t Count(Severity severity) const;
  // One line per finding: `error    what  [where]`, or `[where, and 3 more places]`; as JSON lines with "type"
  // "finding", "severity", "what", "where" and "places".
  std::vector<std::string> Lines() const;
  std::vector<std::string> JsonLines() const;

 private:
  struct Entry {
    Finding finding;
    std::size_t places = 1;
    std::set<std::string> wheres;
  };
  std::vector<Entry> entries_;
};

}  // namespace xt::host
