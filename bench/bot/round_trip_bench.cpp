// The plugin as a host drives it, through the built library and the recording stand-in host:
//   - a trigger's whole round trip: the group message 星糖 -> img.txt -> download of a 200 kB image from the local
//     server (plain HTTP, 127.0.0.1; the server closes every connection, so nothing is reused) -> "上传群图片" ->
//     "发送群消息", 100 triggers per iteration, against the curl command line fetching the same image 100 times
//     (one process, a config of 100 URLs: its start is spread over them);
//   - 初始化 with a description of every API name: time, and allocations per call (Linux: every malloc of the
//     process is counted while the call runs).
// Every case checks its result. The ratios are printed after the run (the target: round trip / curl <= 1.3).
//
// The same program serves whole-process comparisons:
//   xt_bot_bench --serve SECONDS              starts the server, prints the image URL and a curl config, waits
//   xt_bot_bench --round-trips URL [--count N]  loads the plugin and answers N triggers with the image at URL
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/median_reporter.h"
#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/local_http_server.h"

// ---------------------------------------------------------------------------------------------------------------------
// Counting allocations (glibc): the program's malloc family forwards to glibc's and counts while counting is on. The
// plugin library and libstdc++ bind to these (the executable exports them, see bench/CMakeLists.txt).
// ---------------------------------------------------------------------------------------------------------------------
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define XT_COUNT_ALLOCATIONS 1
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
inline void CountOne() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t n) {
  CountOne();
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
  CountOne();
  return __libc_calloc(count, n);
}
void* realloc(void* block, std::size_t n) {
  CountOne();
  return __libc_realloc(block, n);
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace {

constexpr std::size_t kImageBytes = 200 * 1000;
constexpr int kTriggers = 100;
const char* const kCurl = "/usr/bin/curl";
constexpr int64_t kBot = 424242;
constexpr int64_t kGroup = 515151;

std::string Image() {
  std::string image(kImageBytes, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 2654435761u) >> 13);
  return image;
}

xt::host::Answer TextAnswer(std::string text) {
  xt::host::Answer answer;
  answer.text = std::move(text);
  return answer;
}

// The plugin loaded and registered, its data folder holding an img.txt that names `url`.
struct Plugin {
  xt::test::TemporaryDirectory folder;
  xt::test::LoadedPlugin library;
  std::string description;
  std::string content = xt::host::Utf8ToCp936("星糖");
  std::atomic<long long> uploadedBytes{0};
  std::atomic<long long> sends{0};

  explicit Plugin(const std::string& url) {
    xt::host::ResetStandIns();
    xt::host::SetPluginDataDirectory(xt::test::JoinPath(folder.path(), ""));
    xt::host::SetAnswer("上传群图片", TextAnswer("[pic,hash=0123456789ABCDEF]"));
    xt::host::SetCallObserver([this](const xt::host::RecordedCall& call) {
      if (call.apiName == "上传群图片") uploadedBytes += static_cast<long long>(call.arguments.at(3).bytes.size());
      if (call.apiName == "发送群消息") ++sends;
    });
    description = xt::host::ApiDescription();
    library.Initialise(description.c_str(), "bench-key");
    if (library.callbacks().enable != nullptr) library.callbacks().enable();
    std::string list = folder.File("img.txt");
    xt::platform::WriteWholeFile(list, url.data(), url.size());
  }
  bool ready() const { return library.callbacks().groupMessage != nullptr; }

  // One trigger; true when exactly one image of the full size went up and its code was sent.
  bool Trigger() {
    long long before = uploadedBytes.load();
    long long sentBefore = sends.load();
    XtGroupMessageEvent event{};
    event.senderAccount = 1;
    event.botAccount = kBot;
    event.groupNumber = kGroup;
    event.messageContent = content.c_str();
    library.callbacks().groupMessage(&event);
    xt::host::ClearRecordedCalls();  // the stand-ins keep a copy of every upload otherwise
    return uploadedBytes.load() - before == static_cast<long long>(kImageBytes) && sends.load() == sentBefore + 1;
  }
};

struct Setup {
  xt::test::LocalHttpServer server{xt::test::LocalHttpServer::Options{.tls = false}};
  xt::test::TemporaryDirectory folder;
  std::string url;
  std::string curlConfig;

  Setup() {
    if (!server.started()) return;
    url = server.Url(server.Route({.headers = {{"Content-Type", "image/png"}}, .body = Image(), .close = true}));
    std::string config;
    for (int i = 0; i < kTriggers; ++i) config += "url = \"" + url + "\"\noutput = \"/dev/null\"\n";
    curlConfig = folder.File("image.curl");
    xt::platform::WriteWholeFile(curlConfig, config.data(), config.size());
  }
};

Setup& TheSetup() {
  static Setup* setup = new Setup;  // kept for the whole run; the server ends with the process
  return *setup;
}

Plugin& ThePlugin() {
  static Plugin* plugin = new Plugin(TheSetup().url);
  return *plugin;
}

bool Ready(benchmark::State& state) {
  if (!TheSetup().server.started()) {
    state.SkipWithError(("no server: " + TheSetup().server.failure()).c_str());
    return false;
  }
  if (!ThePlugin().ready()) {
    state.SkipWithError("the plugin did not load or register");
    return false;
  }
  return true;
}

void BM_TriggerRoundTrip(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    for (int i = 0; i < kTriggers; ++i) {
      if (!ThePlugin().Trigger()) state.SkipWithError("a trigger did not upload and send the whole image");
    }
  }
  state.SetItemsProcessed(state.iterations() * kTriggers);
  state.SetBytesProcessed(state.iterations() * kTriggers * static_cast<int64_t>(kImageBytes));
}

void BM_CurlFetch(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    std::vector<xt::Text> words;
    for (const char* w : {"-s", "-f", "-K"}) words.emplace_back(w);
    words.emplace_back(TheSetup().curlConfig);
    xt::platform::ProcessOutcome outcome = xt::platform::RunProcess(kCurl, words);
    if (!outcome.started || outcome.exitCode != 0) state.SkipWithError("curl failed");
  }
  state.SetItemsProcessed(state.iterations() * kTriggers);
  state.SetBytesProcessed(state.iterations() * kTriggers * static_cast<int64_t>(kImageBytes));
}

void BM_InitialiseEveryApi(benchmark::State& state) {
  xt::test::LoadedPlugin& plugin = ThePlugin().library;
  if (!plugin.loaded()) {
    state.SkipWithError("the plugin did not load");
    return;
  }
  const std::string& description = ThePlugin().description;
  XtInitialiseFunction initialise = plugin.initialiseFunction();
  long long allocations = 0;
  for (auto _ : state) {
#if defined(XT_COUNT_ALLOCATIONS)
    long long before = gAllocations.load();
    gCounting = true;
#endif
    const char* reply = initialise(description.c_str(), "bench-key");
#if defined(XT_COUNT_ALLOCATIONS)
    gCounting = false;
    allocations += gAllocations.load() - before;
#endif
    if (reply == nullptr || std::strstr(reply, "\"banproaddres\":") == nullptr) state.SkipWithError("wrong reply");
    benchmark::DoNotOptimize(reply);
  }
  xt::host::ClearRecordedCalls();
  state.counters["allocations/call"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["description bytes"] = static_cast<double>(description.size());
}

BENCHMARK(BM_TriggerRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CurlFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_InitialiseEveryApi)->Unit(benchmark::kMicrosecond);

// Prints the round trip against curl's fetch (median times when the run has repetitions).
void PrintRatios(const xt::bench::MedianReporter& reporter) {
  const auto* a = reporter.Find("BM_TriggerRoundTrip/min_time:2.000/real_time");
  const auto* b = reporter.Find("BM_CurlFetch/min_time:2.000/real_time");
  if (a == nullptr || b == nullptr || b->realTime <= 0) return;
  std::printf("%d triggers of a 200 kB image, round trip / curl time: %.2fx (target <= 1.30)\n", kTriggers,
              a->realTime / b->realTime);
}

int Serve(int seconds) {
  Setup& setup = TheSetup();
  if (!setup.server.started()) {
    std::fprintf(stderr, "%s\n", setup.server.failure().c_str());
    return 1;
  }
  std::printf("image %s\ncurl-config %s\n", setup.url.c_str(), setup.curlConfig.c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}

int RoundTrips(const char* url, int count) {
  Plugin plugin(url);
  if (!plugin.ready()) {
    std::fprintf(stderr, "the plugin did not load or register\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!plugin.Trigger()) {
      std::fprintf(stderr, "trigger %d did not upload and send the whole image\n", i);
      return 1;
    }
  }
  std::printf("%d round trips, %lld bytes uploaded\n", count, plugin.uploadedBytes.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(std::atoi(argv[2]));
  if (argc >= 3 && std::strcmp(argv[1], "--round-trips") == 0) {
    int count = argc >= 5 && std::strcmp(argv[3], "--count") == 0 ? std::atoi(argv[4]) : kTriggers;
    return RoundTrips(argv[2], count);
  }
  return xt::bench::RunBenchmarks(argc, argv, PrintRatios);
}
