// WebRequest against curl, on the local test server (127.0.0.1, plain HTTP):
//   - one 64 MB body, against the curl command line writing to /dev/null and against libcurl writing to memory (a
//     write callback that appends to a buffer grown by doubling, the way its own example does; a new handle and
//     connection per download, as WebRequest makes);
//   - 1000 small GETs, each on a new connection (the server closes every connection after its answer, so curl
//     cannot reuse one either).
// Every case checks what it downloaded. After the run the ratios WebRequest / curl are printed (throughput: above 1
// means WebRequest is faster).
//
// The same program serves whole-process comparisons:
//   xt_http_bench --serve SECONDS          starts the server, prints the two URLs, keeps it for SECONDS
//   xt_http_bench --fetch URL [--count N]  downloads URL N times with WebRequest, prints the bytes received
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/median_reporter.h"
#include "http/web_request.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/local_http_server.h"

namespace {

constexpr std::size_t kLargeBody = 64u << 20;
constexpr int kSmallRequests = 1000;
const char* const kCurl = "/usr/bin/curl";

struct Setup {
  xt::test::LocalHttpServer server{xt::test::LocalHttpServer::Options{.tls = false}};
  std::string largeUrl;
  std::string smallUrl;
  std::string curlConfig;  // a curl config that fetches the small URL kSmallRequests times into /dev/null
  xt::test::TemporaryDirectory folder;

  Setup() {
    if (!server.started()) return;
    std::string megabyte(1u << 20, '\0');
    for (std::size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = static_cast<char>(i * 31 + (i >> 12));
    largeUrl = server.Url(server.Route({.body = megabyte, .repeat = kLargeBody >> 20}));
    smallUrl = server.Url(server.Route({.body = std::string(512, 'x'), .close = true}));
    std::string config;
    for (int i = 0; i < kSmallRequests; ++i) config += "url = \"" + smallUrl + "\"\noutput = \"/dev/null\"\n";
    curlConfig = folder.File("small.curl");
    xt::platform::WriteWholeFile(curlConfig, config.data(), config.size());
  }
};

Setup& TheSetup() {
  static Setup* setup = new Setup;  // kept for the whole run; the server ends with the process
  return *setup;
}

bool Ready(benchmark::State& state) {
  if (TheSetup().server.started()) return true;
  state.SkipWithError(("no server: " + TheSetup().server.failure()).c_str());
  return false;
}

void BM_WebRequestLargeBody(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    xt::Bytes body = xt::http::WebRequest(TheSetup().largeUrl);
    if (body.size() != kLargeBody) state.SkipWithError("short body");
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}

void BM_CurlLargeBody(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    std::vector<xt::Text> words;
    for (const char* w : {"-s", "-f", "-o", "/dev/null"}) words.emplace_back(w);
    words.emplace_back(TheSetup().largeUrl);
    xt::platform::ProcessOutcome outcome = xt::platform::RunProcess(kCurl, words);
    if (!outcome.started || outcome.exitCode != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}

// A body in memory, grown by doubling.
struct MemorySink {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  ~MemorySink() { std::free(data); }
};

std::size_t WriteToMemory(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  std::size_t n = size * count;
  if (sink->size + n > sink->capacity) {
    std::size_t wanted = sink->capacity == 0 ? 16384 : sink->capacity;
    while (wanted < sink->size + n) wanted *= 2;
    void* grown = std::realloc(sink->data, wanted);
    if (grown == nullptr) return 0;
    sink->data = static_cast<char*>(grown);
    sink->capacity = wanted;
  }
  std::memcpy(sink->data + sink->size, bytes, n);
  sink->size += n;
  return n;
}

void BM_CurlMemoryLargeBody(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    MemorySink sink;
    CURL* easy = curl_easy_init();
    bool ok = easy != nullptr && curl_easy_setopt(easy, CURLOPT_URL, TheSetup().largeUrl.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToMemory) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(&sink)) == CURLE_OK &&
              curl_easy_perform(easy) == CURLE_OK;
    curl_easy_cleanup(easy);
    if (!ok || sink.size != kLargeBody) state.SkipWithError("libcurl failed");
    benchmark::DoNotOptimize(sink.data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}

void BM_WebRequestSmallGets(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    for (int i = 0; i < kSmallRequests; ++i) {
      xt::Bytes body = xt::http::WebRequest(TheSetup().smallUrl);
      if (body.size() != 512) state.SkipWithError("wrong body");
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallRequests));
}

void BM_CurlSmallGets(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    std::vector<xt::Text> words;
    for (const char* w : {"-s", "-f", "-K"}) words.emplace_back(w);
    words.emplace_back(TheSetup().curlConfig);
    xt::platform::ProcessOutcome outcome = xt::platform::RunProcess(kCurl, words);
    if (!outcome.started || outcome.exitCode != 0) state.SkipWithError("curl failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallRequests));
}

BENCHMARK(BM_WebRequestLargeBody)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CurlLargeBody)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CurlMemoryLargeBody)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WebRequestSmallGets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CurlSmallGets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Prints WebRequest against curl (median times when the run has repetitions).
void PrintRatios(const xt::bench::MedianReporter& reporter) {
  auto ratio = [&](const char* ours, const char* theirs, const char* what) {
    const auto* a = reporter.Find(ours);
    const auto* b = reporter.Find(theirs);
    if (a == nullptr || b == nullptr || a->realTime <= 0) return;
    std::printf("%-30s WebRequest / curl throughput: %.2fx\n", what, b->realTime / a->realTime);
  };
  ratio("BM_WebRequestLargeBody/min_time:2.000/real_time", "BM_CurlLargeBody/min_time:2.000/real_time",
        "64 MB body");
  ratio("BM_WebRequestLargeBody/min_time:2.000/real_time", "BM_CurlMemoryLargeBody/min_time:2.000/real_time",
        "64 MB body, curl to memory");
  ratio("BM_WebRequestSmallGets/min_time:2.000/real_time", "BM_CurlSmallGets/min_time:2.000/real_time",
        "1000 small GETs");
}

int Serve(int seconds) {
  Setup& setup = TheSetup();
  if (!setup.server.started()) {
    std::fprintf(stderr, "%s\n", setup.server.failure().c_str());
    return 1;
  }
  std::printf("large %s\nsmall %s\ncurl-config %s\n", setup.largeUrl.c_str(), setup.smallUrl.c_str(),
              setup.curlConfig.c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}

int Fetch(const char* url, int count) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) {
    xt::http::WebRequestOutcome outcome;
    xt::Bytes body = xt::http::WebRequest(url, {.outcome = &outcome});
    if (!outcome.complete) {
      std::fprintf(stderr, "request %d failed: %s\n", i, xt::platform::HttpErrorName(outcome.error));
      return 1;
    }
    total += body.size();
  }
  std::printf("%zu bytes\n", total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(std::atoi(argv[2]));
  if (argc >= 3 && std::strcmp(argv[1], "--fetch") == 0) {
    int count = argc >= 5 && std::strcmp(argv[3], "--count") == 0 ? std::atoi(argv[4]) : 1;
    return Fetch(argv[2], count);
  }
  return xt::bench::RunBenchmarks(argc, argv, PrintRatios);
}
