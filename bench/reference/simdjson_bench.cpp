// A reference point for the JSON parser: simdjson's DOM parser on the shared corpora (Debian's libsimdjson-dev).
// It reads UTF-8 with SIMD instructions into a tape, reusing one parser and its buffers, and keeps no member order
// of its own or number texts, so it is a bound to look at rather than a peer with the same work; bench/report.sh
// shows our parse of each corpus (UTF-16, bench/json) against it. Each run checks the document it timed: the
// element count of its root, against the count from a parse before the timing.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Corpus {
  std::string name;
  simdjson::padded_string text;
  std::size_t rootSize = 0;  // members or items of the root
};

std::size_t RootSize(const simdjson::dom::element& root) {
  if (root.is_object()) return simdjson::dom::object(root).size();
  if (root.is_array()) return simdjson::dom::array(root).size();
  return 0;
}

std::vector<Corpus>& Corpora() {
  static std::vector<Corpus> corpora = [] {
    std::vector<Corpus> loaded;
    for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
      std::ifstream in(std::string(XT_BENCH_DATA_DIR) + "/" + name, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.empty()) {
        std::fprintf(stderr, "note: %s not found in %s; left out\n", name, XT_BENCH_DATA_DIR);
        continue;
      }
      loaded.push_back({name, simdjson::padded_string(text), 0});
    }
    return loaded;
  }();
  return corpora;
}

void ParseDom(benchmark::State& state, Corpus* corpus) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(corpus->text).get(root) != simdjson::SUCCESS) {
    state.SkipWithError("simdjson did not parse the corpus");
    return;
  }
  corpus->rootSize = RootSize(root);
  for (auto _ : state) {
    if (parser.parse(corpus->text).get(root) != simdjson::SUCCESS || RootSize(root) != corpus->rootSize) {
      state.SkipWithError("the parse differs from the first one");
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->text.size()));
}

const bool kRegistered = [] {
  for (Corpus& corpus : Corpora()) {
    benchmark::RegisterBenchmark(("parse/simdjson_dom/" + corpus.name).c_str(), ParseDom, &corpus)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
