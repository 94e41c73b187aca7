// The console reporter of every benchmark program: prints Google Benchmark's usual table and keeps, for each
// benchmark, the figures the program's own ratios are computed from, the median when the run has repetitions
// (the machines these run on are shared and noisy) and otherwise the one run's.
//
// RunBenchmarks() is the whole of a benchmark program's main after its own command-line modes: it runs the
// registered benchmarks with this reporter and then calls the program's ratio printer with it.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xt::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double realTime = 0;                     // per iteration, in the benchmark's time unit
    std::map<std::string, double> counters;  // "bytes_per_second", user counters, ...
    bool median = false;                     // from the median of repetitions
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      Figures& figures = figures_[run.run_name.str()];
      if (figures.median && !median) continue;
      figures.median = median;
      figures.realTime = run.GetAdjustedRealTime();
      figures.counters.clear();
      for (const auto& [name, counter] : run.counters) figures.counters[name] = counter.value;
      if (!median) iterations_.push_back({run.run_name.str(), figures});
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The figures of the benchmark named `name` (its name without aggregate suffix, e.g.
  // "BM_CurlFetch/min_time:2.000/real_time"); null when it did not run or failed.
  const Figures* Find(const std::string& name) const {
    auto it = figures_.find(name);
    return it != figures_.end() ? &it->second : nullptr;
  }

  // A counter of that benchmark; `fallback` when there is none.
  double Counter(const std::string& name, const std::string& counter, double fallback = -1) const {
    const Figures* figures = Find(name);
    if (figures == nullptr) return fallback;
    auto it = figures->counters.find(counter);
    return it != figures->counters.end() ? it->second : fallback;
  }

  // Every single run in the order it was reported (repetitions one by one), for programs that compute their own
  // medians from per-run counters.
  const std::vector<std::pair<std::string, Figures>>& Iterations() const { return iterations_; }

 private:
  std::map<std::string, Figures> figures_;
  std::vector<std::pair<std::string, Figures>> iterations_;
};

// Initialises Google Benchmark with the command line, runs the registered benchmarks through a MedianReporter and
// hands it to `printRatios` at the end. The program's exit status.
inline int RunBenchmarks(int argc, char** argv, const std::function<void(const MedianReporter&)>& printRatios) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (printRatios) printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace xt::bench
