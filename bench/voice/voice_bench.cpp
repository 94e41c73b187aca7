// A 30 s voice clip through each voice operation, against the same tool commands run by hand from a shell script
// (bench/voice/by_hand.sh), in turn within one run; the medians and the ratios ours / by hand are printed at the end
// (the plugin's own share is process start and file handling, so they should stay close to 1).
//
//   cmake --preset linux-release && cmake --build --preset linux-release && build/linux-release/bin/xt_voice_bench
//
// The run directory is build/<preset>/bin/voice-bench: its main/corn links Debian's ffmpeg and the silk stand-ins
// (tests/voice/tools, which need scripts/setup.sh), with no recording wrapper in between. The tools' own output goes
// to voice-bench/tools.log. Every iteration checks its result, so neither side can skip the work.
//
// For timing whole processes with an outside tool, the program also runs one operation and ends:
//   xt_voice_bench --prepare                      makes the run directory and the clips, prints their paths
//   xt_voice_bench --once <mp3|mp3-amr|silk|amr>  converts the prepared clip once (exit code 1 on an empty result)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/support/median_reporter.h"
#include "hostapi/voice/voice_log.h"
#include "hostapi/voice/voice_transcoder.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/run_directory.h"

namespace {

constexpr int kClipSeconds = 30;

class CountingLog final : public xt::hostapi::voice::VoiceLog {
 public:
  void Write(std::string_view) noexcept override { ++lines; }
  int lines = 0;
};

struct Setup {
  std::string runDirectory;
  std::string wav, silk, amr;
  std::string byHand;  // the shell script
};

std::string Join(const std::string& a, const std::string& b) { return a + "/" + b; }

bool Run(const std::string& program, const std::vector<std::string>& words) {
  std::vector<xt::Text> texts;
  for (const std::string& word : words) texts.emplace_back(word);
  xt::platform::ProcessOutcome outcome = xt::platform::RunProcess(program, texts);
  return outcome.started && outcome.exitCode == 0;
}

// The bench run directory with its tools linked in, and the clips (made once, kept for later runs).
bool Prepare(Setup* setup) {
  std::string bin(xt::platform::RunDirectory().view());
  setup->runDirectory = Join(bin, "voice-bench");
  setup->byHand = std::string(XT_SOURCE_DIR) + "/bench/voice/by_hand.sh";
  std::string corn = Join(Join(setup->runDirectory, "main"), "corn");
  std::string clips = Join(setup->runDirectory, "clips");
  std::error_code failure;
  std::filesystem::create_directories(corn, failure);
  std::filesystem::create_directories(clips, failure);
  const std::pair<const char*, std::string> tools[] = {
      {"ffmpeg", XT_VOICE_FFMPEG},
      {"silk_v3_decoder", std::string(XT_SOURCE_DIR) + "/tests/voice/tools/silk_v3_decoder"},
      {"silk_v3_encoder", std::string(XT_SOURCE_DIR) + "/tests/voice/tools/silk_v3_encoder"},
  };
  for (const auto& [name, target] : tools) {
    std::filesystem::path link = Join(corn, name);
    std::filesystem::remove(link, failure);
    std::filesystem::create_symlink(target, link, failure);
    if (failure) {
      std::fprintf(stderr, "cannot link %s to %s: %s\n", link.c_str(), target.c_str(), failure.message().c_str());
      return false;
    }
  }
  if (!xt::platform::PathExists(std::string(XT_SOURCE_DIR) + "/tests/voice/tools/node_modules/silk-wasm/package.json")) {
    std::fprintf(stderr, "the silk stand-ins need silk-wasm: run scripts/setup.sh\n");
    return false;
  }
  setup->wav = Join(clips, "clip.wav");
  setup->silk = Join(clips, "clip.silk");
  setup->amr = Join(clips, "clip.amr");
  std::string pcm = Join(clips, "clip.pcm");
  std::string ffmpeg = Join(corn, "ffmpeg");
  const std::vector<std::string> quiet = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  auto ffmpegWith = [&quiet](std::vector<std::string> words) {
    words.insert(words.begin(), quiet.begin(), quiet.end());
    return words;
  };
  std::string tone = "sine=frequency=440:duration=" + std::to_string(kClipSeconds);
  bool made = (xt::platform::PathExists(setup->wav) ||
               Run(ffmpeg, ffmpegWith({"-f", "lavfi", "-i", tone, "-ar", "24000", "-ac", "1", setup->wav}))) &&
              (xt::platform::PathExists(setup->amr) ||
               Run(ffmpeg, ffmpegWith({"-i", setup->wav, "-ar", "8000", "-ab", "12.2k", "-ac", "1", setup->amr}))) &&
              (xt::platform::PathExists(setup->silk) ||
               (Run(ffmpeg, ffmpegWith({"-i", setup->wav, "-f", "s16le", "-ar", "24000", "-ac", "1", pcm})) &&
                Run(Join(corn, "silk_v3_encoder"), {pcm, setup->silk, "-tencent"})));
  if (!made) std::fprintf(stderr, "cannot make the %d s clips in %s\n", kClipSeconds, clips.c_str());
  return made;
}

const Setup& TheSetup() {
  static Setup setup;
  return setup;
}

struct Operation {
  const char* name;  // also the script's first word
  xt::Bytes (xt::hostapi::voice::VoiceTranscoder::*convert)(std::string_view) const noexcept;
  std::string Setup::*input;
};

const Operation kOperations[] = {
    {"mp3", &xt::hostapi::voice::VoiceTranscoder::ToMp3, &Setup::silk},
    {"mp3-amr", &xt::hostapi::voice::VoiceTranscoder::ToMp3, &Setup::amr},
    {"silk", &xt::hostapi::voice::VoiceTranscoder::ToSilk, &Setup::wav},
    {"amr", &xt::hostapi::voice::VoiceTranscoder::ToAmr, &Setup::wav},
};

const Operation* Find(std::string_view name) {
  for (const Operation& operation : kOperations) {
    if (name == operation.name) return &operation;
  }
  return nullptr;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each iteration converts the clip through the operation and runs the script on it, one after the other (which goes
// first alternates), so that a machine whose speed drifts slows both alike; the time reported is the operation's, the counters give both medians and the
// median of the pairwise ratios.
void BM_OursThenByHand(benchmark::State& state, const Operation* operation) {
  const Setup& setup = TheSetup();
  CountingLog log;
  xt::hostapi::voice::VoiceTranscoder transcoder(setup.runDirectory, log);
  std::string base = Join(Join(Join(setup.runDirectory, "main"), "data"), "voice") + "/by-hand";
  std::vector<double> ours, byHand, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double oursSeconds = 0, peerSeconds = 0;
    xt::Bytes result;
    bool peer = false;
    // Which side goes first alternates, so that neither always finds the other's files in the cache.
    for (int side = 0; side < 2; ++side) {
      auto start = std::chrono::steady_clock::now();
      if ((side == 0) == oursFirst) {
        result = (transcoder.*operation->convert)(setup.*(operation->input));
        oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      } else {
        peer = Run("/bin/sh", {setup.byHand, operation->name, setup.runDirectory, setup.*(operation->input), base});
        peerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
    oursFirst = !oursFirst;
    if (result.size() < 1000 || !peer) {
      state.SkipWithError(result.size() < 1000 ? "the operation gave no result" : "the script gave no result");
      break;
    }
    benchmark::DoNotOptimize(result.data());
    ours.push_back(oursSeconds);
    byHand.push_back(peerSeconds);
    ratios.push_back(oursSeconds / peerSeconds);
    state.SetIterationTime(oursSeconds);
  }
  state.counters["ours_ms"] = Median(ours) * 1e3;
  state.counters["by_hand_ms"] = Median(byHand) * 1e3;
  state.counters["ratio"] = Median(ratios);
}

// Prints the medians and ratios that each conversion's benchmark measured itself, ours and by hand in turn.
void PrintRatios(const xt::bench::MedianReporter& reporter) {
  std::printf("\n%d s clip, medians per conversion and of the pairwise ratios ours / by hand (target <= 1.10):\n",
              kClipSeconds);
  for (const auto& [name, figures] : reporter.Iterations()) {
    auto counter = [&](const char* which) {
      auto it = figures.counters.find(which);
      return it != figures.counters.end() ? it->second : -1.0;
    };
    if (counter("ratio") < 0) continue;
    std::printf("  %-16s ours %7.1f ms  by hand %7.1f ms  ratio %.3f\n", name.c_str(), counter("ours_ms"),
                counter("by_hand_ms"), counter("ratio"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Setup& setup = const_cast<Setup&>(TheSetup());
  if (!Prepare(&setup)) return 2;
  if (argc >= 2 && std::strcmp(argv[1], "--prepare") == 0) {
    std::printf("run directory %s\nscript %s\nclips %s %s %s\n", setup.runDirectory.c_str(), setup.byHand.c_str(),
                setup.silk.c_str(), setup.amr.c_str(), setup.wav.c_str());
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--once") == 0) {
    const Operation* operation = Find(argv[2]);
    if (operation == nullptr) return 2;
    CountingLog log;
    xt::hostapi::voice::VoiceTranscoder transcoder(setup.runDirectory, log);
    return (transcoder.*operation->convert)(setup.*(operation->input)).size() < 1000 ? 1 : 0;
  }
  // The tools' banners and progress lines would bury the table: the tools inherit this standard error.
  std::string log = Join(setup.runDirectory, "tools.log");
  if (std::freopen(log.c_str(), "w", stderr) == nullptr) return 2;
  for (const Operation& operation : kOperations) {
    benchmark::RegisterBenchmark((std::string("Voice/") + operation.name).c_str(), BM_OursThenByHand, &operation)
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  return xt::bench::RunBenchmarks(argc, argv, PrintRatios);
}
