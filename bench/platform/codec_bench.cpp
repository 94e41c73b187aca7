// The code page 936 codec against glibc's iconv (GBK <-> UTF-16LE), both directions, on a generated mixed Chinese
// text of 4 MB and on pure ASCII of the same size. Prints the throughput ratios from the same run.
//
//   cmake --preset linux-release && cmake --build --preset linux-release && build/linux-release/bin/xt_platform_bench
//
// Before timing, each side's output is checked against the other's, so neither can skip the work. In the i686
// build (preset windows-bench, run under Wine) the codec is the Windows backend's, MultiByteToWideChar and
// WideCharToMultiByte, and there is no iconv: it runs alone, its output checked by a round trip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/median_reporter.h"
#include "platform/codepage936.h"

#if !defined(_WIN32)
#include <iconv.h>
#define XT_BENCH_HAS_ICONV 1
// The posix backend's portable routines, which processors without SSSE3 use, as a reference for the ones chosen.
#include "platform/posix/codepage936_kernels.h"
#endif

namespace {

constexpr std::size_t kTextBytes = 4u << 20;

// Deterministic text: runs of common Chinese characters (the GB2312 level-1 block), Chinese punctuation, ASCII
// words, digits and line breaks, about two thirds of the bytes double-byte characters.
std::u16string MixedWide() {
  std::mt19937 random(936);
  std::u16string text;
  const std::u16string punctuation = u"，。、；：？！“”（）《》";
  std::size_t bytes = 0;
  while (bytes < kTextBytes) {
    unsigned kind = random() % 10;
    if (kind < 6) {
      // Level-1 hanzi, rows B0..D6 of GBK (row D7 ends early); take their units through our own table (checked against iconv below).
      std::size_t run = 1 + random() % 12;
      for (std::size_t k = 0; k < run; ++k) {
        char gbk[2] = {static_cast<char>(0xB0 + random() % 0x27), static_cast<char>(0xA1 + random() % 0x5E)};
        char16_t unit = 0;
        xt::platform::GbkToWide(gbk, 2, &unit);
        text += unit;
        bytes += 2;
      }
    } else if (kind < 7) {
      text += punctuation[random() % punctuation.size()];
      bytes += 2;
    } else {
      std::size_t run = 1 + random() % 10;
      for (std::size_t k = 0; k < run; ++k) text += static_cast<char16_t>(kind == 9 ? u'0' + random() % 10 : u'a' + random() % 26);
      text += random() % 8 == 0 ? u'\n' : u' ';
      bytes += run + 1;
    }
  }
  return text;
}

std::u16string AsciiWide() {
  std::mt19937 random(1252);
  std::u16string text;
  while (text.size() < kTextBytes) {
    std::size_t run = 1 + random() % 10;
    for (std::size_t k = 0; k < run; ++k) text += static_cast<char16_t>(u'a' + random() % 26);
    text += random() % 8 == 0 ? u'\n' : u' ';
  }
  return text;
}

std::string OursToGbk(const std::u16string& wide) {
  std::string out(xt::platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  xt::platform::WideToGbk(wide.data(), wide.size(), out.data());
  return out;
}

struct Corpus {
  std::u16string wide;
  std::string gbk;
};

const Corpus& Mixed() {
  static const Corpus corpus = [] {
    Corpus c{MixedWide(), {}};
    c.gbk = OursToGbk(c.wide);
    return c;
  }();
  return corpus;
}

const Corpus& Ascii() {
  static const Corpus corpus = [] {
    Corpus c{AsciiWide(), {}};
    c.gbk = OursToGbk(c.wide);
    return c;
  }();
  return corpus;
}

#if defined(XT_BENCH_HAS_ICONV)
// One iconv conversion of the whole input into `out` (which must be large enough); the bytes written.
std::size_t IconvRun(iconv_t cd, const char* in, std::size_t inBytes, char* out, std::size_t outBytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* source = const_cast<char*>(in);
  char* target = out;
  std::size_t left = outBytes;
  if (iconv(cd, &source, &inBytes, &target, &left) == static_cast<std::size_t>(-1)) return 0;
  return outBytes - left;
}

iconv_t Open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv_open(%s, %s) failed\n", to, from);
    std::exit(1);
  }
  return cd;
}

// Both converters give the same result on the corpus (the text holds no code where GBK and code page 936 differ).
void CheckAgreement(const Corpus& c, const char* name) {
  iconv_t toWide = Open("UTF-16LE", "GBK");
  iconv_t toGbk = Open("GBK", "UTF-16LE");
  std::u16string wide(c.gbk.size(), u'\0');
  std::size_t n = IconvRun(toWide, c.gbk.data(), c.gbk.size(), reinterpret_cast<char*>(wide.data()), wide.size() * 2);
  wide.resize(n / 2);
  std::string gbk(c.wide.size() * 2, '\0');
  gbk.resize(IconvRun(toGbk, reinterpret_cast<const char*>(c.wide.data()), c.wide.size() * 2, gbk.data(), gbk.size()));
  std::u16string ours(c.gbk.size(), u'\0');
  ours.resize(xt::platform::GbkToWide(c.gbk.data(), c.gbk.size(), ours.data()));
  if (wide != c.wide || ours != c.wide || gbk != c.gbk) {
    std::fprintf(stderr, "%s: the converters disagree\n", name);
    std::exit(1);
  }
  iconv_close(toWide);
  iconv_close(toGbk);
}

#else
// The corpus was encoded by the codec itself; decoding it must give back the units it was made from.
void CheckAgreement(const Corpus& c, const char* name) {
  std::u16string wide(c.gbk.size(), u'\0');
  wide.resize(xt::platform::GbkToWide(c.gbk.data(), c.gbk.size(), wide.data()));
  if (wide != c.wide) {
    std::fprintf(stderr, "%s: the round trip differs\n", name);
    std::exit(1);
  }
}
#endif

void OursGbkToWide(benchmark::State& state, const Corpus& c) {
  std::u16string out(c.gbk.size(), u'\0');
  for (auto _ : state) {
    std::size_t n = xt::platform::GbkToWide(c.gbk.data(), c.gbk.size(), out.data());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    if (n != c.wide.size()) state.SkipWithError("wrong length");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

#if defined(XT_BENCH_HAS_ICONV)
void IconvGbkToWide(benchmark::State& state, const Corpus& c) {
  iconv_t cd = Open("UTF-16LE", "GBK");
  std::u16string out(c.gbk.size(), u'\0');
  for (auto _ : state) {
    std::size_t n = IconvRun(cd, c.gbk.data(), c.gbk.size(), reinterpret_cast<char*>(out.data()), out.size() * 2);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    if (n != c.wide.size() * 2) state.SkipWithError("wrong length");
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

#endif

void OursWideToGbk(benchmark::State& state, const Corpus& c) {
  std::string out(c.wide.size() * 2, '\0');
  for (auto _ : state) {
    std::size_t n = xt::platform::WideToGbk(c.wide.data(), c.wide.size(), out.data());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    if (n != c.gbk.size()) state.SkipWithError("wrong length");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

#if defined(XT_BENCH_HAS_ICONV)
void IconvWideToGbk(benchmark::State& state, const Corpus& c) {
  iconv_t cd = Open("GBK", "UTF-16LE");
  std::string out(c.wide.size() * 2, '\0');
  for (auto _ : state) {
    std::size_t n = IconvRun(cd, reinterpret_cast<const char*>(c.wide.data()), c.wide.size() * 2, out.data(), out.size());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    if (n != c.gbk.size()) state.SkipWithError("wrong length");
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

#endif

#if defined(XT_BENCH_HAS_ICONV)
void PortableGbkToWide(benchmark::State& state, const Corpus& c) {
  const auto& portable = xt::platform::detail::PortableCodePage936Kernels();
  std::u16string out(c.gbk.size(), u'\0');
  for (auto _ : state) {
    std::size_t n = portable.gbkToWide(reinterpret_cast<const unsigned char*>(c.gbk.data()), c.gbk.size(), out.data());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    if (n != c.wide.size() || out.compare(0, n, c.wide) != 0) state.SkipWithError("wrong output");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

void PortableWideToGbk(benchmark::State& state, const Corpus& c) {
  const auto& portable = xt::platform::detail::PortableCodePage936Kernels();
  std::string out(c.wide.size() * 2, '\0');
  for (auto _ : state) {
    std::size_t n = portable.wideToGbk(c.wide.data(), c.wide.size(), reinterpret_cast<unsigned char*>(out.data()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    if (n != c.gbk.size() || out.compare(0, n, c.gbk) != 0) state.SkipWithError("wrong output");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}
#endif

void OursLengths(benchmark::State& state, const Corpus& c) {
  for (auto _ : state) {
    std::size_t units = xt::platform::GbkToWideLength(c.gbk.data(), c.gbk.size());
    std::size_t bytes = xt::platform::WideToGbkLength(c.wide.data(), c.wide.size());
    benchmark::DoNotOptimize(units);
    benchmark::DoNotOptimize(bytes);
    if (units != c.wide.size() || bytes != c.gbk.size()) state.SkipWithError("wrong length");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size() * 2));
}

// Prints throughput (code page 936 bytes per second) and the ratios against iconv, from the medians when the run has
// repetitions.
void PrintRatios(const xt::bench::MedianReporter& reporter) {
  auto speed = [&](const std::string& name) { return reporter.Counter(name, "bytes_per_second"); };
#if !defined(XT_BENCH_HAS_ICONV)
  std::printf("\nthroughput (GBK-side bytes) of the Windows backend, from this run (no iconv in this build):\n");
  for (const char* corpus : {"mixed", "ascii"}) {
    for (const char* direction : {"GbkToWide", "WideToGbk"}) {
      double ours = speed(std::string("ours/") + direction + "/" + corpus);
      if (ours >= 0) std::printf("  %-6s %-10s ours %8.1f MB/s\n", corpus, direction, ours / 1e6);
    }
  }
  return;
#endif
  std::printf("\nthroughput (GBK-side bytes), ours vs iconv, from this run:\n");
  for (const char* corpus : {"mixed", "ascii"}) {
    for (const char* direction : {"GbkToWide", "WideToGbk"}) {
      double ours = speed(std::string("ours/") + direction + "/" + corpus);
      double peer = speed(std::string("iconv/") + direction + "/" + corpus);
      if (ours < 0 || peer <= 0) continue;
      std::printf("  %-6s %-10s ours %8.1f MB/s  iconv %7.1f MB/s  ratio %6.1fx\n", corpus, direction, ours / 1e6,
                  peer / 1e6, ours / peer);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CheckAgreement(Mixed(), "mixed");
  CheckAgreement(Ascii(), "ascii");
  std::printf("mixed text: %zu GBK bytes, %zu UTF-16 units; ascii text: %zu bytes\n", Mixed().gbk.size(),
              Mixed().wide.size(), Ascii().gbk.size());
  for (auto [name, corpus] : {std::pair{"mixed", &Mixed()}, std::pair{"ascii", &Ascii()}}) {
    const Corpus& c = *corpus;
    benchmark::RegisterBenchmark((std::string("ours/GbkToWide/") + name).c_str(), OursGbkToWide, c);
#if defined(XT_BENCH_HAS_ICONV)
    benchmark::RegisterBenchmark((std::string("iconv/GbkToWide/") + name).c_str(), IconvGbkToWide, c);
#endif
    benchmark::RegisterBenchmark((std::string("ours/WideToGbk/") + name).c_str(), OursWideToGbk, c);
#if defined(XT_BENCH_HAS_ICONV)
    benchmark::RegisterBenchmark((std::string("iconv/WideToGbk/") + name).c_str(), IconvWideToGbk, c);
#endif
    benchmark::RegisterBenchmark((std::string("ours/lengths/") + name).c_str(), OursLengths, c);
#if defined(XT_BENCH_HAS_ICONV)
    benchmark::RegisterBenchmark((std::string("portable/GbkToWide/") + name).c_str(), PortableGbkToWide, c);
    benchmark::RegisterBenchmark((std::string("portable/WideToGbk/") + name).c_str(), PortableWideToGbk, c);
#endif
  }
  return xt::bench::RunBenchmarks(argc, argv, PrintRatios);
}
