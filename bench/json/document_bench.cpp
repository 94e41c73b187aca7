// JsonDocument's hot path and its text boundary: GetInt64AtW / GetInt64At over the host's API description against a
// std::mutex + std::unordered_map, ToText against RapidJSON's Writer, and Load of code page 936 text against
// iconv + RapidJSON.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/json/bench_support.h"
#include "json/json_document.h"
#include "platform/codepage936.h"
#include "platform/fault_injection.h"

namespace xt::json::bench {
namespace {

// The buffer starts at two bytes per UTF-16 unit, the most a unit takes in code page 936, and is
// then cut to the count WideToGbk returns. Three CJK characters with "QQ" among them are 5 units:
// 10 bytes reserved, 8 kept.
std::string ToGbk(const std::u16string& wide) {
  std::string out(wide.size() * 2, '\0');
  out.resize(platform::WideToGbk(wide.data(), wide.size(), out.data()));
  return out;
}

// The names, values and visiting order shared by the three lookup benchmarks and by
// CountAllocations, so that they differ only in how a lookup is made.
struct Lookups {
  JsonDocument document;
  std::vector<std::u16string> wideNames;
  std::vector<std::string> gbkNames;
  std::unordered_map<std::u16string, int64_t> map;
  std::mutex mapLock;
  std::vector<uint32_t> order;  // random order of the lookups

  // The document must be loaded before the loop, because the map's values are read out of it. The
  // description corpus is generated, not read from disk, so FindCorpus finds it even without the
  // data folder.
  Lookups() {
    const Corpus* description = FindCorpus("api_description");
    document.LoadW(description->utf16);
    for (const std::u16string& name : ApiNames()) {
      wideNames.push_back(name);
      gbkNames.push_back(ToGbk(name));
      // Storing the document's own answer makes both sides add up the same numbers.
      map.emplace(name, document.GetInt64AtW(name));
    }
    // A fixed seed gives the same order on every run. The index comes from the high bits of the
    // state, since the low bits of such a generator repeat after short periods.
    uint64_t state = 99;
    for (int k = 0; k < 4096; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      order.push_back(static_cast<uint32_t>((state >> 33) % wideNames.size()));
    }
  }
};

// Built on the first call, which CountAllocations makes during registration, so building it falls
// outside the timed runs.
Lookups& TheLookups() {
  static Lookups lookups;
  return lookups;
}

// Each thread starts 512 places further into the order: eight threads start at 0, 512 and so on to
// 3584, spread evenly over the 4096 entries. The mask wraps the index, which works because 4096 is
// a power of two.
void GetInt64AtW(benchmark::State& state) {
  Lookups& l = TheLookups();
  std::size_t k = static_cast<std::size_t>(state.thread_index()) * 512;
  int64_t sum = 0;
  for (auto _ : state) sum += l.document.GetInt64AtW(l.wideNames[l.order[k++ & 4095]]);
  // Each address in the description is at least 4194304, so a zero sum means that no lookup found
  // its name.
  if (sum == 0) state.SkipWithError("nothing found");
  benchmark::DoNotOptimize(sum);
}

// The same walk as GetInt64AtW, with the names given as code page 936 bytes.
void GetInt64AtT(benchmark::State& state) {
  Lookups& l = TheLookups();
  std::size_t k = static_cast<std::size_t>(state.thread_index()) * 512;
  int64_t sum = 0;
  for (auto _ : state) sum += l.document.GetInt64At(l.gbkNames[l.order[k++ & 4095]]);
  if (sum == 0) state.SkipWithError("nothing found");
  benchmark::DoNotOptimize(sum);
}

void MutexMap(benchmark::State& state) {
  Lookups& l = TheLookups();
  std::size_t k = static_cast<std::size_t>(state.thread_index()) * 512;
  int64_t sum = 0;
  for (auto _ : state) {
    const std::u16string& name = l.wideNames[l.order[k++ & 4095]];
    // Taken inside the loop, so each lookup pays for its own lock and all threads compete for the
    // one mutex. The name is picked before the lock to keep the held section to the map's work.
    std::lock_guard<std::mutex> guard(l.mapLock);
    auto found = l.map.find(name);
    sum += found == l.map.end() ? 0 : found->second;
  }
  if (sum == 0) state.SkipWithError("nothing found");
  benchmark::DoNotOptimize(sum);
}

// Allocations per lookup, counted outside the timed runs by the fault seam, which every allocator of the library
// asks (the JSON heap, the host blocks behind Text and Bytes). The program replaces no global operator new: such a
// counter would be paid by the peers that allocate through it (nlohmann) and by none of the others.
void CountAllocations() {
  // Fetched before the counting starts: a first call builds the tables, and those allocations
  // would otherwise land in the figure.
  Lookups& l = TheLookups();
  constexpr int kCount = 100000;
  auto count = [&](auto&& lookup) {
    platform::StartCountingAllocations();
    int64_t sum = 0;
    for (int k = 0; k < kCount; ++k) sum += lookup(k);
    // Read before the disarm call, so the figure doesn't depend on what that call does to the
    // counter.
    int64_t seen = platform::AllocationsSeen();
    platform::DisarmAllocationFailure();
    benchmark::DoNotOptimize(sum);
    // An average over all lookups: 50000 allocations seen would be reported as 0.500.
    return static_cast<double>(seen) / kCount;
  };
  double wide = count([&](int k) { return l.document.GetInt64AtW(l.wideNames[l.order[k & 4095]]); });
  double narrow = count([&](int k) { return l.document.GetInt64At(l.gbkNames[l.order[k & 4095]]); });
  char line[200];
  std::snprintf(line, sizeof line, "library allocations per lookup (%zu names): GetInt64AtW %.3f, GetInt64At %.3f",
                l.wideNames.size(), wide, narrow);
  Note(line);
}

// The document is loaded once, outside the loop; making the text and releasing it are both timed.
void ToTextOurs(benchmark::State& state, const Corpus* corpus) {
  JsonDocument document;
  document.LoadW(corpus->utf16);
  std::size_t size = 0;
  for (auto _ : state) {
    xt::Text text = document.ToText();
    size = text.size();
    benchmark::DoNotOptimize(text.c_str());
  }
  if (size == 0) state.SkipWithError("empty output");
}

void ToTextRapid(benchmark::State& state, const Corpus* corpus) {
  rapidjson::Document document;
  document.Parse(corpus->utf8.c_str());
  std::size_t size = 0;
  for (auto _ : state) {
    // A new buffer in each iteration, so that growing it from empty is timed, as ours makes a new
    // text each time.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    size = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  if (size == 0) state.SkipWithError("empty output");
}

void ToTextNlohmann(benchmark::State& state, const Corpus* corpus) {
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(corpus->utf8);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = document.dump();
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  if (size == 0) state.SkipWithError("empty output");
}

// One document serves all iterations, so each Load after the first runs on a document that has
// been loaded before.
void LoadGbkOurs(benchmark::State& state, const std::string* gbk) {
  JsonDocument document;
  for (auto _ : state) {
    if (!document.Load(*gbk)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk->size()));
}

void LoadGbkIconvRapid(benchmark::State& state, const std::string* gbk) {
  iconv_t converter = iconv_open("UTF-8", "GBK");
  // iconv_open reports failure as -1 cast to iconv_t, not as null.
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no GBK");
    return;
  }
  std::string utf8;
  for (auto _ : state) {
    // Twice the input is enough room: a two-byte character becomes at most three bytes of UTF-8
    // and ASCII stays at one. It is set again in each iteration because the string is cut to the
    // output's length below.
    utf8.resize(gbk->size() * 2 + 1);
    // iconv moves both pointers and counts both lengths down, so all four are set afresh for each
    // conversion.
    char* in = const_cast<char*>(gbk->data());
    std::size_t inLeft = gbk->size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    // A call with null buffers puts the converter back in its initial state.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      state.SkipWithError("iconv failed");
      // Leaves the loop instead of returning, so that iconv_close still runs.
      break;
    }
    utf8.resize(utf8.size() - outLeft);
    rapidjson::Document document;
    document.Parse(utf8.c_str());
    if (document.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document);
  }
  iconv_close(converter);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk->size()));
}

// Static because the registered benchmarks keep pointers to these strings and run long after
// registration. The twitter text is left out when its file was not found.
const std::vector<std::pair<std::string, std::string>>& GbkTexts() {
  static const std::vector<std::pair<std::string, std::string>> texts = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* name : {"twitter.json", "generated_mixed"}) {
      if (const Corpus* corpus = FindCorpus(name)) out.emplace_back(name, ToGbk(corpus->utf16));
    }
    return out;
  }();
  return texts;
}

// Initialising this constant registers the benchmarks before main starts. The corpora and the
// ratio list are function statics made on first use, so the order in which the files initialise
// doesn't matter.
const bool kRegistered = [] {
  for (int threads : {1, 8}) {
    benchmark::RegisterBenchmark("lookup_host_api/GetInt64AtW", GetInt64AtW)->Threads(threads)->UseRealTime();
    benchmark::RegisterBenchmark("lookup_host_api/GetInt64At", GetInt64AtT)->Threads(threads)->UseRealTime();
    benchmark::RegisterBenchmark("lookup_host_api/mutex_unordered_map", MutexMap)->Threads(threads)->UseRealTime();
    // The library appends this to the reported name. PrintRatios looks up full names and skips a
    // ratio whose name it can't find, so the two must match exactly.
    std::string suffix = "/real_time/threads:" + std::to_string(threads);
    AddRatio({"GetInt64AtW vs mutex + unordered_map, " + std::to_string(threads) + " thread(s) (time)",
              "lookup_host_api/GetInt64AtW" + suffix, "lookup_host_api/mutex_unordered_map" + suffix, 1.0, true});
    AddRatio({"GetInt64At vs mutex + unordered_map, " + std::to_string(threads) + " thread(s) (time)",
              "lookup_host_api/GetInt64At" + suffix, "lookup_host_api/mutex_unordered_map" + suffix, 1.5, true});
  }
  for (const Corpus& corpus : Corpora()) {
    const std::string& n = corpus.name;
    benchmark::RegisterBenchmark(("totext/ours_gbk/" + n).c_str(), ToTextOurs, &corpus)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("totext/rapidjson_writer_utf8/" + n).c_str(), ToTextRapid, &corpus)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("totext/nlohmann_dump_utf8/" + n).c_str(), ToTextNlohmann, &corpus)
        ->Unit(benchmark::kMicrosecond);
    AddRatio({"ToText " + n + " vs RapidJSON Writer (time)", "totext/ours_gbk/" + n,
              "totext/rapidjson_writer_utf8/" + n, 1.0, true});
    AddRatio({"ToText " + n + " vs nlohmann dump (time)", "totext/ours_gbk/" + n, "totext/nlohmann_dump_utf8/" + n,
              0.25, true});
  }
  for (const auto& [name, gbk] : GbkTexts()) {
    benchmark::RegisterBenchmark(("load_gbk/ours/" + name).c_str(), LoadGbkOurs, &gbk)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("load_gbk/iconv_rapidjson/" + name).c_str(), LoadGbkIconvRapid, &gbk)
        ->Unit(benchmark::kMicrosecond);
    AddRatio({"Load code page 936 " + name + " vs iconv + RapidJSON (time)", "load_gbk/ours/" + name,
              "load_gbk/iconv_rapidjson/" + name, 1.0, true});
  }
  // Runs during registration, before any benchmark, so no other thread's allocations are counted.
  CountAllocations();
  return true;
}();

}  // namespace
}  // namespace xt::json::bench
