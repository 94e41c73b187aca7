// The JSON benchmarks' main: runs every benchmark once, then prints the ratios of ours against the peers from the
// same run, each with its target.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "bench/json/bench_support.h"
#include "bench/support/median_reporter.h"
#include "platform/utf8.h"

namespace xt::json::bench {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A deterministic generator (xorshift).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 11);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint64_t state_;
};

// The host's API description: every API name with a function address.
std::string ApiDescription() {
  std::string text = "{";
  Random random(7);
  for (std::size_t k = 0; k < ApiNames().size(); ++k) {
    if (k) text += ",";
    text += "\"" + platform::Utf16ToUtf8(ApiNames()[k]) + "\":" + std::to_string(4194304 + random.Below(1 << 24));
  }
  return text + "}";
}

// A mixed document: records with strings (escapes, CJK), numbers of every form, nested arrays; `records` of them,
// or as many as make at least `minimumBytes` of text.
std::string MixedDocument(std::size_t records, std::size_t minimumBytes) {
  Random random(11);
  std::string text = "{\"records\":[";
  for (std::size_t k = 0; k < records && text.size() < minimumBytes; ++k) {
    if (k) text += ",";
    text += "{\"id\":" + std::to_string(random.Next()) + ",\"name\":\"user_" + std::to_string(random.Below(100000)) +
            "\",\"note\":\"line one\\nline \\\"two\\\" \xE4\xB8\xAD\xE6\x96\x87 \\u4e2d\",\"score\":" +
            std::to_string(random.Below(1000)) + "." + std::to_string(random.Below(100)) +
            ",\"ok\":" + (random.Below(2) ? "true" : "false") + ",\"tags\":[\"a\",\"bb\",\"ccc\"],\"pos\":[" +
            std::to_string(random.Below(360)) + ".25,-" + std::to_string(random.Below(90)) +
            ".5e1],\"extra\":null,\"child\":{\"depth\":1,\"more\":{\"depth\":2}}}";
  }
  return text + "]}";
}

// The folder of the shared corpora: XT_BENCH_DATA when set (a checkout whose sibling folder is elsewhere, a run of
// the cross-built program), else the folder the build names.
std::string DataFolder() {
  const char* given = std::getenv("XT_BENCH_DATA");
  return given != nullptr && given[0] != 0 ? std::string(given) : std::string(XT_BENCH_DATA_DIR);
}

std::vector<Corpus> LoadCorpora() {
  std::vector<Corpus> corpora;
  const std::string folder = DataFolder();
  for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
    std::string text = ReadFile(folder + "/" + name);
    if (text.empty()) {
      std::fprintf(stderr, "note: %s not found in %s; left out\n", name, folder.c_str());
      continue;
    }
    corpora.push_back({name, text, Utf8ToUtf16(text)});
  }
  for (auto& [name, text] : {std::pair<std::string, std::string>{"api_description", ApiDescription()},
                             std::pair<std::string, std::string>{"generated_mixed", MixedDocument(4000, SIZE_MAX)}}) {
    corpora.push_back({name, text, Utf8ToUtf16(text)});
  }
  return corpora;
}

std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

std::mutex& NotesLock() {
  static std::mutex lock;
  return lock;
}

// The ratios of ours against the peers from this run's figures (medians with --benchmark_repetitions), each with
// its target, then the notes.
void PrintRatios(const xt::bench::MedianReporter& reporter) {
  std::printf("\n%-58s %12s %8s %s\n", "ratio (ours / theirs)", "value", "target", "");
  for (const Ratio& ratio : Ratios()) {
    const xt::bench::MedianReporter::Figures* ours = reporter.Find(ratio.ours);
    const xt::bench::MedianReporter::Figures* theirs = reporter.Find(ratio.theirs);
    if (ours == nullptr || theirs == nullptr) continue;
    double a = ratio.timeRatio ? ours->realTime : reporter.Counter(ratio.ours, "bytes", 0);
    double b = ratio.timeRatio ? theirs->realTime : reporter.Counter(ratio.theirs, "bytes", 0);
    if (b == 0) continue;
    double value = a / (b * ratio.theirsScale);
    std::printf("%-58s %12.3f %8.2f %s\n", ratio.what.c_str(), value, ratio.target,
                value <= ratio.target ? "met" : "MISSED");
  }
  for (const std::string& line : Notes()) std::printf("%s\n", line.c_str());
}

}  // namespace

std::string MixedDocumentOfSize(std::size_t minimumBytes) { return MixedDocument(SIZE_MAX, minimumBytes); }

const std::vector<Corpus>& Corpora() {
  static const std::vector<Corpus> corpora = LoadCorpora();
  return corpora;
}

const Corpus* FindCorpus(const std::string& name) {
  for (const Corpus& corpus : Corpora()) {
    if (corpus.name == name) return &corpus;
  }
  return nullptr;
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t k = 0; k < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[k]);
    uint32_t code;
    std::size_t n;
    if (b < 0x80) code = b, n = 1;
    else if ((b >> 5) == 6) code = b & 0x1F, n = 2;
    else if ((b >> 4) == 14) code = b & 0x0F, n = 3;
    else code = b & 0x07, n = 4;
    for (std::size_t j = 1; j < n && k + j < utf8.size(); ++j) code = (code << 6) | (utf8[k + j] & 0x3F);
    k += n;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

const std::vector<std::u16string>& ApiNames() {
  static const std::vector<std::u16string> names = [] {
    // Host API names are short CJK phrases ("发送群消息"); a few carry ASCII ("取QQ头像"). 240 distinct ones.
    static const char16_t kSyllables[] = u"发送群消息取好友列表上传图片语音撤回框架插件账号登录红包转账文件管理禁言踢出设置名片查询信息获取昵称头像";
    std::vector<std::u16string> out;
    Random random(3);
    while (out.size() < 240) {
      std::u16string name;
      for (uint32_t k = 0, n = 3 + random.Below(5); k < n; ++k) name.push_back(kSyllables[random.Below(48)]);
      if (random.Below(8) == 0) name.insert(1, u"QQ");
      bool seen = false;
      for (const auto& other : out) seen |= other == name;
      if (!seen) out.push_back(name);
    }
    return out;
  }();
  return names;
}

void AddRatio(Ratio ratio) { Ratios().push_back(std::move(ratio)); }

void Note(const std::string& line) {
  std::lock_guard<std::mutex> guard(NotesLock());
  for (const std::string& existing : Notes()) {
    if (existing == line) return;
  }
  Notes().push_back(line);
}

}  // namespace xt::json::bench

int main(int argc, char** argv) {
  xt::json::bench::Corpora();
  return xt::bench::RunBenchmarks(argc, argv, xt::json::bench::PrintRatios);
}
