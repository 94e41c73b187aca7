// One plain host call through HostApi ("发送群消息" to a host function that returns a constant text) against the
// same call written by hand: a std::mutex-guarded std::unordered_map from API name to address, the call, and a
// std::string copy of the result. 1 and 8 threads. Prints the time ratios and the heap allocations per call from
// the same run (a malloc counter interposed in this program).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bench/support/median_reporter.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "hostapi/operation_info.h"
#include "json/json_document.h"
#include "platform/codepage936.h"

// ---------------------------------------------------------------------------------------------------------------------
// Counting heap allocations (glibc: every malloc, calloc and realloc of the process, operator new included)
// ---------------------------------------------------------------------------------------------------------------------
namespace {
// Both counters are constant-initialised, so the malloc below can read them even when it is called
// before this program's dynamic initialisation. They are process-wide: while gCounting is on, an
// allocation by any thread is added.
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};
}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define XT_BENCH_COUNTS_ALLOCATIONS 1
extern "C" {
// glibc's own entry points. The replacements must forward to these, because calling malloc from
// inside malloc would recurse. free is not replaced: the blocks still come from glibc's heap, so
// its own free takes them back.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
// operator new reaches this too, since libstdc++ allocates through malloc. Relaxed order is
// enough, as the counter orders no other data and only its total is read.
void* malloc(std::size_t bytes) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(bytes);
}
void* calloc(std::size_t count, std::size_t bytes) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, bytes);
}
// Counts one per call, whether the block moves or grows in place.
void* realloc(void* block, std::size_t bytes) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, bytes);
}
}
#endif

namespace {

// What the host answers: a message receipt long enough that no small-string buffer holds it.
constexpr const char* kReceipt = "{\"retcode\":0,\"msgseq\":1234567,\"msgrandom\":987654321,\"time\":1700000000}";

// Called through a bare address, so its signature and calling convention must stay identical to
// SendGroupMessageFunction below; the compiler cannot check the match. The returned text is a
// literal, so nobody frees it.
const char* XT_HOST_CALL SendGroupMessageStandIn(const char*, int64_t, int64_t, const char*, int32_t) {
  return kReceipt;
}
using SendGroupMessageFunction = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int32_t);

// Two passes: the first call measures the GBK length, the second fills a string of exactly that
// size.
std::string Gbk(std::u16string_view wide) {
  std::string gbk(xt::platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  xt::platform::WideToGbk(wide.data(), wide.size(), gbk.data());
  return gbk;
}

// Both sides know every API name: the stand-in's address for "发送群消息", distinct other numbers for the rest.
std::map<std::u16string, uintptr_t> Addresses() {
  std::map<std::u16string, uintptr_t> addresses;
  uintptr_t other = 0x10000;
  for (const xt::hostapi::OperationInfo& operation : xt::hostapi::Operations()) {
    // The step is added before the value is stored, so the first number handed out is 0x10000 + 16
    // = 65552, the next 65568. These are only looked up; calling one would jump to an arbitrary
    // address.
    if (!operation.apiName.empty()) addresses[std::u16string(operation.apiName)] = other += 16;
  }
  // Set after the loop, so that it replaces the number the loop may have given this name.
  addresses[u"发送群消息"] = reinterpret_cast<uintptr_t>(&SendGroupMessageStandIn);
  return addresses;
}

// Builds the JSON object of name to decimal address once, such as {"name":65552,...}, with the
// names in GBK. Names are written without escaping, so they must hold no quote or control
// character.
const std::string& Description() {
  static const std::string description = [] {
    std::string text = "{";
    for (const auto& [name, address] : Addresses()) {
      // The text is longer than the opening brace only after a first entry, so the comma goes
      // between entries and not before the first.
      if (text.size() > 1) text += ",";
      text += "\"" + Gbk(name) + "\":" + std::to_string(address);
    }
    return text + "}";
  }();
  return description;
}

xt::hostapi::HostApi& Ours() {
  // Static and declared before api, because api is given its address: it must be built before Init
  // runs and outlive the binding.
  static xt::hostapi::ApiCatalogue catalogue;
  static xt::hostapi::HostApi api = [] {
    catalogue.Build();
    xt::hostapi::HostApi bound(&catalogue);
    bound.Init(xt::hostapi::ApiDescription(Description()), xt::hostapi::PluginKey("plugin-key-0123456789abcdef"));
    return bound;
  }();
  return api;
}

// The hand-written binding.
class HandWritten {
 public:
  HandWritten() {
    for (const auto& [name, address] : Addresses()) addresses_[name] = address;
  }
  // Returns 0 for an unknown name. The lock covers the lookup alone and is released before the
  // host function is called, so 8 threads contend for the map but not for the call.
  uintptr_t AddressOf(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = addresses_.find(name);
    return found != addresses_.end() ? found->second : 0;
  }
  std::string SendGroupMessage(int64_t account, int64_t group, const char* message) {
    // Static, so that building the key is not paid on each call.
    static const std::u16string kName = u"发送群消息";
    uintptr_t address = AddressOf(kName);
    if (address == 0) return std::string();
    const char* result = reinterpret_cast<SendGroupMessageFunction>(address)(key_.c_str(), account, group, message, 0);
    // The copy is this side's heap allocation: the receipt is 70 characters, too long for a
    // small-string buffer. A null result becomes an empty text.
    return std::string(result != nullptr ? result : "");
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::u16string, uintptr_t> addresses_;
  std::string key_ = "plugin-key-0123456789abcdef";
};

HandWritten& Theirs() {
  static HandWritten binding;
  return binding;
}

// Runs the call 10000 times and divides, so a single stray allocation shifts the result by only
// 0.0001. The counter is cleared before counting starts and read after it stops. Without the
// malloc replacement the result is -1, which PrintRatios tests for.
template <typename Call>
double AllocationsPerCall(Call call) {
#if XT_BENCH_COUNTS_ALLOCATIONS
  constexpr int kCalls = 10000;
  gAllocations = 0;
  gCounting = true;
  for (int k = 0; k < kCalls; ++k) call();
  gCounting = false;
  return static_cast<double>(gAllocations.load()) / kCalls;
#else
  static_cast<void>(call);
  return -1;
#endif
}

// Ours() is fetched before the loop so that building the binding is not timed. Thread 0 checks the
// result and counts allocations ahead of the loop, whose start waits for all threads, so neither
// falls into the measured time. Counters are summed over threads; with one thread setting it, the
// sum stays the figure per call.
void BM_HostApi(benchmark::State& state) {
  xt::hostapi::HostApi& api = Ours();
  if (state.thread_index() == 0) {
    if (api.SendGroupMessage(10001, 20002, "hello") != kReceipt) state.SkipWithError("wrong result");
    state.counters["allocs/call"] = AllocationsPerCall([&] { benchmark::DoNotOptimize(api.SendGroupMessage(1, 2, "x")); });
  }
  for (auto _ : state) {
    // The receipt is destroyed in each iteration, so the time includes freeing it. The
    // hand-written case does the same.
    xt::Text receipt = api.SendGroupMessage(10001, 20002, "hello");
    benchmark::DoNotOptimize(receipt.c_str());
  }
}

void BM_HandWritten(benchmark::State& state) {
  HandWritten& binding = Theirs();
  if (state.thread_index() == 0) {
    if (binding.SendGroupMessage(10001, 20002, "hello") != kReceipt) state.SkipWithError("wrong result");
    state.counters["allocs/call"] =
        AllocationsPerCall([&] { benchmark::DoNotOptimize(binding.SendGroupMessage(1, 2, "x")); });
  }
  for (auto _ : state) {
    std::string receipt = binding.SendGroupMessage(10001, 20002, "hello");
    benchmark::DoNotOptimize(receipt.data());
  }
}

// The lookup alone, to show where the time of a call goes.
void BM_HostApiLookup(benchmark::State& state) {
  xt::hostapi::HostApi& api = Ours();
  for (auto _ : state) benchmark::DoNotOptimize(api.AddressOf(u"发送群消息"));
}

void BM_HandWrittenLookup(benchmark::State& state) {
  static const std::u16string kName = u"发送群消息";
  HandWritten& binding = Theirs();
  for (auto _ : state) benchmark::DoNotOptimize(binding.AddressOf(kName));
}

// The description's lookup alone (the JSON library's part of HostApi's lookup), on a document of its own.
void BM_DescriptionLookup(benchmark::State& state) {
  // Parsed once and never deleted; all threads read the same document.
  static xt::json::JsonDocument* document = [] {
    auto* parsed = new xt::json::JsonDocument();
    parsed->Parse(Description());
    return parsed;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(document->GetInt64AtW(u"发送群消息"));
}

// These options become part of the reported name, as in "BM_HostApi/real_time/threads:8".
// PrintRatios searches for exactly those names, so a changed option here needs the same change
// there.
BENCHMARK(BM_HostApi)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_HandWritten)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_HostApiLookup)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_HandWrittenLookup)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_DescriptionLookup)->Threads(1)->Threads(8)->UseRealTime();

// Prints ours against the hand-written call (the median time per call when the run has repetitions).
void PrintRatios(const xt::bench::MedianReporter& reporter) {
  std::printf("\nHostApi against the hand-written call (time per call, wall clock; allocations per call):\n");
  // The empty suffix selects the whole call, "Lookup" the lookup cases. A ratio above 1 means
  // HostApi is slower: 150 ns against 100 ns prints 1.50x.
  for (const char* what : {"", "Lookup"}) {
    for (const char* threads : {"threads:1", "threads:8"}) {
      std::string oursName = std::string("BM_HostApi") + what + "/real_time/" + threads;
      std::string theirsName = std::string("BM_HandWritten") + what + "/real_time/" + threads;
      const auto* ours = reporter.Find(oursName);
      const auto* theirs = reporter.Find(theirsName);
      // A case left out of the run, by a filter for instance, drops its line and the others still
      // print.
      if (ours == nullptr || theirs == nullptr) continue;
      std::printf("  %-6s %-9s ours %7.1f ns  hand-written %7.1f ns  ratio %.2fx", *what ? what : "call", threads,
                  ours->realTime, theirs->realTime, ours->realTime / theirs->realTime);
      double oursAllocations = reporter.Counter(oursName, "allocs/call");
      if (oursAllocations >= 0) {
        std::printf("   allocations %.2f vs %.2f", oursAllocations, reporter.Counter(theirsName, "allocs/call"));
      }
      std::printf("\n");
    }
  }
  for (const char* threads : {"threads:1", "threads:8"}) {
    const auto* lookup = reporter.Find(std::string("BM_HostApiLookup/real_time/") + threads);
    const auto* json = reporter.Find(std::string("BM_DescriptionLookup/real_time/") + threads);
    if (lookup == nullptr || json == nullptr) continue;
    // The binding's share is a difference of two separate measurements: a lookup of 80 ns with 50
    // ns in GetInt64AtW leaves 30 ns. Noise can distort it when the two are close.
    std::printf("  of HostApi's lookup (%s), the description's GetInt64AtW takes %.1f ns, the binding %.1f ns\n",
                threads, json->realTime, lookup->realTime - json->realTime);
  }
}

}  // namespace

int main(int argc, char** argv) { return xt::bench::RunBenchmarks(argc, argv, PrintRatios); }
