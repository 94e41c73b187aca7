// The JSON core against RapidJSON and nlohmann/json: parsing UTF-16 text (parse and free together, and each alone),
// compact writing, the bytes of a tree, and a path lookup. Each benchmark checks the result it times.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/json/bench_support.h"
#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_path.h"
#include "json/json_writer.h"

namespace xt::json::bench {
namespace {

using Utf16 = rapidjson::UTF16<char16_t>;
using RapidDocument16 = rapidjson::GenericDocument<Utf16>;
using RapidValue16 = rapidjson::GenericValue<Utf16>;

// One heap for all of this file's benchmarks, made on first use and never destroyed. Blocks freed
// by one iteration can be reused by the next, so timings after the first iteration are those of a
// warmed heap.
JsonHeap* BenchHeap() {
  static JsonHeap* heap = JsonHeap::Create();
  return heap;
}

// Times a whole cycle: making the root, parsing into it and freeing the tree. ParseRapid16 covers
// the same ground by letting its document go out of scope in each iteration.
void ParseOurs(benchmark::State& state, const Corpus* corpus) {
  // The copy, with an explicit zero unit at its end, is made before the loop so that copying isn't
  // timed.
  std::u16string text = corpus->utf16;
  text.push_back(0);
  for (auto _ : state) {
    JsonNode* root = NewObjectNode(BenchHeap());
    int32_t code = ParseJson(root, text, kDecodeUnicodeEscapes, nullptr);
    if (code != kParseOk) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
    FreeNode(root);
  }
  // Counted in the corpus's UTF-8 bytes although UTF-16 is parsed, so the throughput can be
  // compared with that of the parser that reads UTF-8.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf8.size()));
}

using Clock = std::chrono::steady_clock;

// SetIterationTime wants seconds as a double: a span of 1.5 ms becomes 0.0015.
double Seconds(Clock::time_point start, Clock::time_point stop) {
  return std::chrono::duration<double>(stop - start).count();
}

// The parse alone (the tree freed outside the timing), and the free alone (the parse outside it).
void ParseOnlyOurs(benchmark::State& state, const Corpus* corpus) {
  std::u16string text = corpus->utf16;
  text.push_back(0);
  for (auto _ : state) {
    // Made before the clock starts, so that the root's own allocation stays out of the figure.
    JsonNode* root = NewObjectNode(BenchHeap());
    Clock::time_point start = Clock::now();
    int32_t code = ParseJson(root, text, kDecodeUnicodeEscapes, nullptr);
    Clock::time_point stop = Clock::now();
    if (code != kParseOk) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
    // This value counts only because the benchmark is registered with UseManualTime. The FreeNode
    // that follows is therefore not measured, though it still adds to how long the run takes.
    state.SetIterationTime(Seconds(start, stop));
    FreeNode(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf8.size()));
}

void FreeOurs(benchmark::State& state, const Corpus* corpus) {
  std::u16string text = corpus->utf16;
  text.push_back(0);
  for (auto _ : state) {
    JsonNode* root = NewObjectNode(BenchHeap());
    if (ParseJson(root, text, kDecodeUnicodeEscapes, nullptr) != kParseOk) state.SkipWithError("parse failed");
    // Started only after the parse has finished, so the span holds FreeNode and nothing else of
    // the iteration.
    Clock::time_point start = Clock::now();
    FreeNode(root);
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

// The document is constructed before the clock starts and destroyed after it stops, at the end of
// the iteration, to match ParseOnlyOurs.
void ParseOnlyRapid16(benchmark::State& state, const Corpus* corpus) {
  for (auto _ : state) {
    auto document = std::make_unique<RapidDocument16>();
    Clock::time_point start = Clock::now();
    document->Parse(corpus->utf16.c_str());
    Clock::time_point stop = Clock::now();
    if (document->HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document.get());
    state.SetIterationTime(Seconds(start, stop));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf8.size()));
}

void FreeRapid16(benchmark::State& state, const Corpus* corpus) {
  for (auto _ : state) {
    // Held by pointer so that reset can destroy the document at a chosen moment, between the two
    // clock readings. That frees the chunks of its pool instead of visiting the values one by one.
    auto document = std::make_unique<RapidDocument16>();
    document->Parse(corpus->utf16.c_str());
    if (document->HasParseError()) state.SkipWithError("parse failed");
    Clock::time_point start = Clock::now();
    document.reset();
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

void ParseRapid16(benchmark::State& state, const Corpus* corpus) {
  for (auto _ : state) {
    RapidDocument16 document;
    document.Parse(corpus->utf16.c_str());
    if (document.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf8.size()));
}

void ParseNlohmann(benchmark::State& state, const Corpus* corpus) {
  for (auto _ : state) {
    // The last argument turns exceptions off, so bad text gives a discarded value, which the next
    // line checks. The ordered variant keeps object members in the order they were read.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(corpus->utf8, nullptr, false);
    if (document.is_discarded()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf8.size()));
}

// The tree is parsed once and only written in the loop; releasing each written text is part of the
// time.
void WriteOurs(benchmark::State& state, const Corpus* corpus) {
  JsonNode* root = NewObjectNode(BenchHeap());
  if (ParseJson(root, corpus->utf16, kDecodeUnicodeEscapes, nullptr) != kParseOk) state.SkipWithError("parse");
  std::size_t length = 0;
  for (auto _ : state) {
    WrittenText text = WriteJson(root, false, true, 0);
    length = text.view().size();
    benchmark::DoNotOptimize(text.view().data());
  }
  if (length == 0) state.SkipWithError("empty output");
  FreeNode(root);
  // The length is in UTF-16 units, hence the factor of two: 1000 units written count as 2000
  // bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length * 2));
}

void WriteRapid16(benchmark::State& state, const Corpus* corpus) {
  RapidDocument16 document;
  document.Parse(corpus->utf16.c_str());
  std::size_t length = 0;
  for (auto _ : state) {
    rapidjson::GenericStringBuffer<Utf16> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<Utf16>, Utf16, Utf16> writer(buffer);
    document.Accept(writer);
    // GetSize counts bytes, so half of it is the number of UTF-16 units, the same measure
    // WriteOurs uses.
    length = buffer.GetSize() / 2;
    benchmark::DoNotOptimize(buffer.GetString());
  }
  if (length == 0) state.SkipWithError("empty output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length * 2));
}

void WriteNlohmann(benchmark::State& state, const Corpus* corpus) {
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(corpus->utf8);
  std::size_t length = 0;
  for (auto _ : state) {
    std::string text = document.dump();
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  if (length == 0) state.SkipWithError("empty output");
  // The output is UTF-8, so its length is already in bytes and isn't doubled. For mostly ASCII
  // text this is about half the bytes the UTF-16 writers count, so compare times, not throughput,
  // across the encodings.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

// The bytes a parsed tree occupies: ours counted by the heap (nodes, lists, tables, keys, texts, in their pool
// classes), RapidJSON's as its pool allocator's used size.
void MemoryOurs(benchmark::State& state, const Corpus* corpus) {
  double bytes = 0;
  for (auto _ : state) {
    // The heap is shared and may already hold live blocks, so the tree's size is a difference:
    // 1000 bytes before and 51000 after give 50000. The root is made after this reading and so is
    // included.
    std::size_t before = BenchHeap()->LiveBytes();
    JsonNode* root = NewObjectNode(BenchHeap());
    ParseJson(root, corpus->utf16, kDecodeUnicodeEscapes, nullptr);
    // Must be read while the tree is alive, before FreeNode gives its blocks back.
    bytes = static_cast<double>(BenchHeap()->LiveBytes() - before);
    FreeNode(root);
  }
  // PrintRatios reads the counter by this exact name for ratios that don't compare times.
  state.counters["bytes"] = bytes;
}

void MemoryRapid16(benchmark::State& state, const Corpus* corpus) {
  double bytes = 0;
  for (auto _ : state) {
    RapidDocument16 document;
    document.Parse(corpus->utf16.c_str());
    // Size is the part of the pool in use, not the capacity of its chunks. The document object
    // lies outside the pool and is added, as our figure includes the root node.
    bytes = static_cast<double>(document.GetAllocator().Size() + sizeof(RapidDocument16));
  }
  state.counters["bytes"] = bytes;
}

// Indexes count from zero, so this needs at least 51 statuses. The RapidJSON lookups below spell
// out the same path in their own forms.
constexpr char16_t kLookupPath[] = u"statuses[50].user.screen_name";

void LookupOurs(benchmark::State& state, const Corpus* corpus) {
  JsonNode* root = NewObjectNode(BenchHeap());
  ParseJson(root, corpus->utf16, kDecodeUnicodeEscapes, nullptr);
  // The path is checked once, before the loop, so that the check costs the timed lookups nothing.
  if (FindNode(root, kLookupPath) == nullptr) state.SkipWithError("path not found");
  // The path is handed over as text on each call, so whatever reading it costs is part of the
  // time.
  for (auto _ : state) benchmark::DoNotOptimize(FindNode(root, kLookupPath));
  FreeNode(root);
}

void LookupRapidPointer(benchmark::State& state, const Corpus* corpus) {
  RapidDocument16 document;
  document.Parse(corpus->utf16.c_str());
  // Built outside the loop: splitting the path into tokens is not timed here, unlike in
  // LookupRapidPointerParsed.
  rapidjson::GenericPointer<RapidValue16> pointer(u"/statuses/50/user/screen_name");
  if (pointer.Get(document) == nullptr) state.SkipWithError("path not found");
  for (auto _ : state) benchmark::DoNotOptimize(pointer.Get(document));
}

// The lookup a RapidJSON user writes by hand: one operator[] per step.
void LookupRapidChain(benchmark::State& state, const Corpus* corpus) {
  RapidDocument16 document;
  document.Parse(corpus->utf16.c_str());
  // The const reference selects the read-only operator[].
  const RapidValue16& root = document;
  if (!root[u"statuses"][50][u"user"][u"screen_name"].IsString()) state.SkipWithError("path not found");
  // Taking the address keeps the timing to the walk itself, without reading the string found.
  for (auto _ : state) benchmark::DoNotOptimize(&root[u"statuses"][50][u"user"][u"screen_name"]);
}

void LookupRapidPointerParsed(benchmark::State& state, const Corpus* corpus) {
  RapidDocument16 document;
  document.Parse(corpus->utf16.c_str());
  for (auto _ : state) {
    // Built and destroyed in each iteration, so the path's text is read every time. This is the
    // closest match to LookupOurs, which also starts from text on each call.
    rapidjson::GenericPointer<RapidValue16> pointer(u"/statuses/50/user/screen_name");
    benchmark::DoNotOptimize(pointer.Get(document));
  }
}

// Registers during static initialisation, before main. The benchmarks keep pointers into the
// vector behind Corpora, which is a function static that is not changed afterwards, so they stay
// valid for the whole run.
const bool kRegistered = [] {
  for (const Corpus& corpus : Corpora()) {
    const std::string& n = corpus.name;
    benchmark::RegisterBenchmark(("parse/ours_utf16/" + n).c_str(), ParseOurs, &corpus)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("parse/rapidjson_utf16/" + n).c_str(), ParseRapid16, &corpus)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("parse/nlohmann_ordered_utf8/" + n).c_str(), ParseNlohmann, &corpus)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("parse_only/ours_utf16/" + n).c_str(), ParseOnlyOurs, &corpus)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("parse_only/rapidjson_utf16/" + n).c_str(), ParseOnlyRapid16, &corpus)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    // A free takes a fraction of the parse that precedes it outside the timing: a fixed count of iterations (some
    // 20 MB of parsing) instead of the minimum time, which would run the parses for minutes.
    int64_t frees = static_cast<int64_t>(20e6 / static_cast<double>(corpus.utf8.size()));
    // Keeps the count between 3 and 500: a 2 MB corpus gives 10 iterations, a 10 KB one would give
    // 2000 and is cut to 500, and a 20 MB one would give 1 and is raised to 3.
    frees = frees < 3 ? 3 : frees > 500 ? 500 : frees;
    // Must follow the library's own naming, the iteration count first and the kind of time after
    // it; otherwise PrintRatios would not find the results and would drop the line.
    std::string freeSuffix = "/iterations:" + std::to_string(frees) + "/manual_time";
    benchmark::RegisterBenchmark(("free/ours/" + n).c_str(), FreeOurs, &corpus)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(frees)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("free/rapidjson_utf16/" + n).c_str(), FreeRapid16, &corpus)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(frees)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("write/ours_utf16/" + n).c_str(), WriteOurs, &corpus)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("write/rapidjson_utf16/" + n).c_str(), WriteRapid16, &corpus)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("write/nlohmann_dump_utf8/" + n).c_str(), WriteNlohmann, &corpus)
        ->Unit(benchmark::kMicrosecond);
    // One iteration is enough, as this reports a size and not a time. The fixed count adds
    // "/iterations:1" to the name, which the ratio below has to repeat.
    benchmark::RegisterBenchmark(("memory/ours/" + n).c_str(), MemoryOurs, &corpus)->Iterations(1);
    benchmark::RegisterBenchmark(("memory/rapidjson_utf16/" + n).c_str(), MemoryRapid16, &corpus)->Iterations(1);
    AddRatio({"parse " + n + " vs RapidJSON UTF-16 (time)", "parse/ours_utf16/" + n, "parse/rapidjson_utf16/" + n,
              1.0, true});
    // A target of 0.25 asks for at least four times the speed: 2 ms against 10 ms is 0.2 and met,
    // 3 ms against 10 ms is 0.3 and missed.
    AddRatio({"parse " + n + " vs nlohmann ordered UTF-8 (time)", "parse/ours_utf16/" + n,
              "parse/nlohmann_ordered_utf8/" + n, 0.25, true});
    AddRatio({"parse alone " + n + " vs RapidJSON UTF-16 (time)", "parse_only/ours_utf16/" + n + "/manual_time",
              "parse_only/rapidjson_utf16/" + n + "/manual_time", 1.0, true});
    AddRatio({"free alone " + n + " vs RapidJSON UTF-16 (time)", "free/ours/" + n + freeSuffix,
              "free/rapidjson_utf16/" + n + freeSuffix, 1.0, true});
    AddRatio({"compact write " + n + " vs RapidJSON Writer (time)", "write/ours_utf16/" + n,
              "write/rapidjson_utf16/" + n, 1.0, true});
    AddRatio({"compact write " + n + " vs nlohmann dump (time)", "write/ours_utf16/" + n,
              "write/nlohmann_dump_utf8/" + n, 0.25, true});
    // The false makes PrintRatios divide the "bytes" counters instead of the times. With 2.5 as
    // the target, a tree of 5 MB against 2.5 MB gives 2.0 and is met.
    AddRatio({"tree bytes " + n + " vs RapidJSON DOM", "memory/ours/" + n + "/iterations:1",
              "memory/rapidjson_utf16/" + n + "/iterations:1", 2.5, false});
  }
  // Without the twitter file, neither the lookups nor their ratios are registered, because no
  // other corpus is known to have the path.
  if (const Corpus* twitter = FindCorpus("twitter.json")) {
    benchmark::RegisterBenchmark("lookup/ours/statuses[50].user.screen_name", LookupOurs, twitter);
    benchmark::RegisterBenchmark("lookup/rapidjson_pointer/statuses[50].user.screen_name", LookupRapidPointer,
                                 twitter);
    benchmark::RegisterBenchmark("lookup/rapidjson_pointer_made_each_time/statuses[50].user.screen_name",
                                 LookupRapidPointerParsed, twitter);
    benchmark::RegisterBenchmark("lookup/rapidjson_operator_chain/statuses[50].user.screen_name", LookupRapidChain,
                                 twitter);
    // This and the two ratios after it set the same figure of ours against three RapidJSON ways to
    // reach the value, which differ in how much path handling falls inside the loop.
    AddRatio({"path lookup vs RapidJSON operator[] chain (time)", "lookup/ours/statuses[50].user.screen_name",
              "lookup/rapidjson_operator_chain/statuses[50].user.screen_name", 1.5, true});
    AddRatio({"path lookup vs RapidJSON Pointer, pointer made once (time)",
              "lookup/ours/statuses[50].user.screen_name", "lookup/rapidjson_pointer/statuses[50].user.screen_name",
              1.5, true});
    AddRatio({"path lookup vs RapidJSON Pointer, made each time (time)", "lookup/ours/statuses[50].user.screen_name",
              "lookup/rapidjson_pointer_made_each_time/statuses[50].user.screen_name", 1.5, true});
  }
  // The value only gives the constant something to hold; the registering done on the way is what
  // counts.
  return true;
}();

}  // namespace
}  // namespace xt::json::bench
