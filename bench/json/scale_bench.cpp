// Parsing as the input grows: the generated mixed corpus at 1, 10 and 100 MB, ours against RapidJSON's UTF-16 DOM
// (a parse's cost per byte should not grow with the input), and the peak memory of the 100 MB parse: every byte
// each side holds from its allocator at the worst moment of the parse and its temporaries, the input aside.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "bench/json/bench_support.h"
#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"

namespace xt::json::bench {
namespace {

constexpr int kSizesInMb[] = {1, 10, 100};

// The document of at least `mb` million bytes of UTF-8, as UTF-16 with a terminator; made on first use (the 100 MB
// one takes a moment and 200 MB), kept for the run.
struct ScaleInput {
  std::u16string utf16;
  std::size_t utf8Bytes = 0;
};

const ScaleInput& InputOf(int mb) {
  static std::mutex lock;
  static std::unique_ptr<ScaleInput> inputs[3];
  std::lock_guard<std::mutex> guard(lock);
  int slot = mb == 1 ? 0 : mb == 10 ? 1 : 2;
  if (!inputs[slot]) {
    auto input = std::make_unique<ScaleInput>();
    std::string utf8 = MixedDocumentOfSize(static_cast<std::size_t>(mb) * 1000000);
    input->utf8Bytes = utf8.size();
    input->utf16 = Utf8ToUtf16(utf8);
    inputs[slot] = std::move(input);
  }
  return *inputs[slot];
}

JsonHeap* ScaleHeap() {
  static JsonHeap* heap = JsonHeap::Create();
  return heap;
}

using Utf16 = rapidjson::UTF16<char16_t>;

void ScaleOurs(benchmark::State& state, int mb) {
  const ScaleInput& input = InputOf(mb);
  for (auto _ : state) {
    JsonNode* root = NewObjectNode(ScaleHeap());
    if (ParseJson(root, input.utf16, kDecodeUnicodeEscapes, nullptr) != kParseOk) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
    FreeNode(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.utf8Bytes));
}

void ScaleRapid16(benchmark::State& state, int mb) {
  const ScaleInput& input = InputOf(mb);
  for (auto _ : state) {
    rapidjson::GenericDocument<Utf16> document;
    document.Parse(input.utf16.c_str());
    if (document.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.utf8Bytes));
}

// RapidJSON's base allocator with every byte it holds counted (each block carries its size in front).
std::atomic<std::size_t> gRapidHeld{0};
std::atomic<std::size_t> gRapidPeak{0};

class CountingAllocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) {
    if (size == 0) return nullptr;
    auto* block = static_cast<std::size_t*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    *block = size;
    Held(size);
    return reinterpret_cast<char*>(block) + kHeader;
  }
  void* Realloc(void* original, std::size_t, std::size_t newSize) {
    if (original == nullptr) return Malloc(newSize);
    std::size_t* block = reinterpret_cast<std::size_t*>(static_cast<char*>(original) - kHeader);
    std::size_t oldSize = *block;
    if (newSize == 0) {
      Free(original);
      return nullptr;
    }
    auto* moved = static_cast<std::size_t*>(std::realloc(block, newSize + kHeader));
    if (moved == nullptr) return nullptr;
    *moved = newSize;
    gRapidHeld.fetch_sub(oldSize, std::memory_order_relaxed);
    Held(newSize);
    return reinterpret_cast<char*>(moved) + kHeader;
  }
  static void Free(void* block) {
    if (block == nullptr) return;
    auto* start = reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader);
    gRapidHeld.fetch_sub(*start, std::memory_order_relaxed);
    std::free(start);
  }

 private:
  static constexpr std::size_t kHeader = 16;  // keeps the blocks aligned as malloc's
  static void Held(std::size_t bytes) {
    std::size_t now = gRapidHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = gRapidPeak.load(std::memory_order_relaxed);
    while (now > peak && !gRapidPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
  }
};

using CountedDocument16 =
    rapidjson::GenericDocument<Utf16, rapidjson::MemoryPoolAllocator<CountingAllocator>, CountingAllocator>;

// Ours on a heap of its own, made for this measure: nothing another benchmark left in a heap's free lists is reused
// uncounted. A heap is never destroyed, and the figure is the same on every run (the same blocks are asked for in
// the same order), so the parse is measured once and later repetitions report its figure.
double PeakOfOurParse(const ScaleInput& input) {
  static double measured = -1;
  if (measured >= 0) return measured;
  JsonHeap* heap = JsonHeap::Create();
  if (heap == nullptr) return -1;
  std::size_t before = heap->HeldBytes();
  heap->ResetPeakHeld();
  JsonNode* root = NewObjectNode(heap);
  ParseResult result = ParseJson(root, input.utf16, kDecodeUnicodeEscapes, nullptr);
  std::size_t peak = heap->PeakHeldBytes();
  FreeNode(root);
  if (result != kParseOk) return -1;
  measured = static_cast<double>(peak - before);
  return measured;
}

void PeakOurs(benchmark::State& state, int mb) {
  const ScaleInput& input = InputOf(mb);
  double bytes = 0;
  for (auto _ : state) bytes = PeakOfOurParse(input);
  if (bytes < 0) state.SkipWithError("no heap, or the parse failed");
  state.counters["bytes"] = bytes;
}

void PeakRapid16(benchmark::State& state, int mb) {
  const ScaleInput& input = InputOf(mb);
  double bytes = 0;
  for (auto _ : state) {
    std::size_t before = gRapidHeld.load(std::memory_order_relaxed);
    gRapidPeak.store(before, std::memory_order_relaxed);
    {
      CountedDocument16 document;
      document.Parse(input.utf16.c_str());
      if (document.HasParseError()) state.SkipWithError("parse failed");
      bytes = static_cast<double>(gRapidPeak.load(std::memory_order_relaxed) - before + sizeof(CountedDocument16));
    }
  }
  state.counters["bytes"] = bytes;
}

const bool kRegistered = [] {
  for (int mb : kSizesInMb) {
    std::string n = std::to_string(mb) + "MB";
    benchmark::RegisterBenchmark(("scale/ours_utf16/" + n).c_str(), ScaleOurs, mb)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("scale/rapidjson_utf16/" + n).c_str(), ScaleRapid16, mb)
        ->Unit(benchmark::kMillisecond);
    AddRatio({"parse " + n + " generated vs RapidJSON UTF-16 (time)", "scale/ours_utf16/" + n,
              "scale/rapidjson_utf16/" + n, 1.0, true});
    if (mb != 1) {
      // Linear cost: the time per byte at this size over the time per byte at 1 MB.
      AddRatio({"parse cost per byte, " + n + " vs 1MB, ours (time)", "scale/ours_utf16/" + n, "scale/ours_utf16/1MB",
                1.25, true, static_cast<double>(mb)});
      AddRatio({"parse cost per byte, " + n + " vs 1MB, RapidJSON (time)", "scale/rapidjson_utf16/" + n,
                "scale/rapidjson_utf16/1MB", 1.25, true, static_cast<double>(mb)});
    }
  }
  benchmark::RegisterBenchmark("memory_peak/ours/100MB", PeakOurs, 100)->Iterations(1);
  benchmark::RegisterBenchmark("memory_peak/rapidjson_utf16/100MB", PeakRapid16, 100)->Iterations(1);
  AddRatio({"peak memory of the 100MB parse vs RapidJSON UTF-16", "memory_peak/ours/100MB/iterations:1",
            "memory_peak/rapidjson_utf16/100MB/iterations:1", 2.5, false});
  return true;
}();

}  // namespace
}  // namespace xt::json::bench
