// Shared by the JSON benchmarks: the corpora (the shared bench data when present, and our own generated ones),
// UTF-8 to UTF-16 conversion, and the ratio table printed after the run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace xt::json::bench {

struct Corpus {
  std::string name;
  std::string utf8;
  std::u16string utf16;
};

// twitter.json, citm_catalog.json and canada.json (those found), then the generated corpora.
const std::vector<Corpus>& Corpora();
const Corpus* FindCorpus(const std::string& name);

std::u16string Utf8ToUtf16(const std::string& utf8);

// The generated mixed corpus's records, as many as make at least `minimumBytes` of UTF-8 text.
std::string MixedDocumentOfSize(std::size_t minimumBytes);

// Names of the host's API style (some 240, CJK), deterministic.
const std::vector<std::u16string>& ApiNames();

// A ratio line: "what" = time or size of `ours` over `theirs`, with the target it is held against.
struct Ratio {
  std::string what;
  std::string ours;
  std::string theirs;
  double target;      // the largest acceptable ours/theirs
  bool timeRatio;     // true: compare benchmark times; false: compare the "bytes" counters
  double theirsScale = 1.0;  // `theirs` is multiplied by it first (a cost per byte against a smaller input)
};
void AddRatio(Ratio ratio);

// Figures that are not times (bytes of trees, allocations per lookup), printed with the ratios.
void Note(const std::string& line);

}  // namespace xt::json::bench
