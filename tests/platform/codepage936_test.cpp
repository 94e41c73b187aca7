// Code page 936: both backends against the conversions the real MultiByteToWideChar / WideCharToMultiByte give
// (platform/posix/codepage936_table.bin, measured under Wine by tools/windows_reference). Under Wine this checks
// the real calls against the file; on Linux it checks our codec, which is built from the file: through the public
// functions, and once more for each set of conversion routines the processor runs (the backend uses the fastest),
// so that every set is held to the file whichever the machine picks. Every single byte, every lead byte with every
// following byte and every UTF-16 unit is covered, alone and inside long texts at every position of the routines'
// blocks; nothing may be written past the converted length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/codepage936.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

#if defined(XT_TEST_CODEPAGE936_KERNELS)
#include "platform/posix/codepage936_kernels.h"
#endif

namespace {

// The measured conversions, read from the file with code of their own (not the codec's).
class Expected {
 public:
  static const Expected& Get() {
    static const Expected expected;
    return expected;
  }

  bool loaded() const { return loaded_; }
  static bool IsLead(unsigned b) { return b >= 0x81 && b <= 0xFE; }
  char16_t Single(unsigned b) const { return Read16(kSingle + 2 * b); }
  char16_t Pair(unsigned lead, unsigned trail) const { return Read16(kPair + 2 * ((lead - 0x81) * 256 + trail)); }
  std::string Encode(char16_t unit) const {
    unsigned code = Read16(kEncode + 2 * static_cast<std::size_t>(unit));
    if (code < 0x100) return std::string(1, static_cast<char>(code));
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  }

  // The conversion of a byte stream by the rule the file describes: a lead byte takes the next byte when the pair
  // converts to one unit, otherwise it converts on its own and the next byte starts the next character.
  std::u16string Decode(const std::string& bytes) const {
    std::u16string out;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      auto b = static_cast<unsigned char>(bytes[k]);
      if (IsLead(b) && k + 1 < bytes.size()) {
        char16_t unit = Pair(b, static_cast<unsigned char>(bytes[k + 1]));
        if (unit != 0) {
          out += unit;
          ++k;
          continue;
        }
      }
      out += Single(b);
    }
    return out;
  }

  // Units convert one by one: a surrogate pair is two unconvertible units.
  std::string Encode(const std::u16string& wide) const {
    std::string out;
    for (char16_t unit : wide) out += Encode(unit);
    return out;
  }

 private:
  static constexpr std::size_t kSingle = 16;
  static constexpr std::size_t kPair = kSingle + 2 * 256;
  static constexpr std::size_t kEncode = kPair + 2 * 126 * 256;
  static constexpr std::size_t kSize = kEncode + 2 * 65536;

  Expected() {
    loaded_ = xt::platform::ReadWholeFile(xt::test::SourcePath("platform/posix/codepage936_table.bin"), &file_) &&
              file_.size() == kSize && file_.view().substr(0, 8) == std::string_view("XTCP936\0", 8);
  }
  char16_t Read16(std::size_t offset) const {
    return static_cast<char16_t>(file_.data()[offset] | file_.data()[offset + 1] << 8);
  }

  xt::Bytes file_;
  bool loaded_ = false;
};

std::string Hex(const std::string& bytes) {
  std::string out;
  char piece[4];
  for (char c : bytes) {
    std::snprintf(piece, sizeof piece, "%02X ", static_cast<unsigned char>(c));
    out += piece;
  }
  return out;
}

std::string Hex(const std::u16string& wide) {
  std::string out;
  char piece[8];
  for (char16_t c : wide) {
    std::snprintf(piece, sizeof piece, "%04X ", static_cast<unsigned>(c));
    out += piece;
  }
  return out;
}

// One implementation of the four conversions.
struct Codec {
  std::string name;
  std::function<std::size_t(const char*, std::size_t)> gbkToWideLength;
  std::function<std::size_t(const char*, std::size_t, char16_t*)> gbkToWide;
  std::function<std::size_t(const char16_t*, std::size_t)> wideToGbkLength;
  std::function<std::size_t(const char16_t*, std::size_t, char*)> wideToGbk;
};

void PrintTo(const Codec& codec, std::ostream* out) { *out << codec.name; }

std::vector<Codec> CodecsUnderTest() {
  std::vector<Codec> codecs;
  codecs.push_back({"public", xt::platform::GbkToWideLength, xt::platform::GbkToWide, xt::platform::WideToGbkLength,
                    xt::platform::WideToGbk});
#if defined(XT_TEST_CODEPAGE936_KERNELS)
  namespace detail = xt::platform::detail;
  for (const detail::CodePage936Kernels* set :
       {&detail::PortableCodePage936Kernels(), detail::Ssse3CodePage936Kernels()}) {
    if (set == nullptr) continue;  // the processor cannot run it
    auto bytes = [](const char* gbk) { return reinterpret_cast<const unsigned char*>(gbk); };
    codecs.push_back({set->name, [set, bytes](const char* g, std::size_t n) { return set->gbkToWideLength(bytes(g), n); },
                      [set, bytes](const char* g, std::size_t n, char16_t* w) { return set->gbkToWide(bytes(g), n, w); },
                      [set](const char16_t* w, std::size_t n) { return set->wideToGbkLength(w, n); },
                      [set](const char16_t* w, std::size_t n, char* g) {
                        return set->wideToGbk(w, n, reinterpret_cast<unsigned char*>(g));
                      }});
  }
#endif
  return codecs;
}

// Units written past the converted length would overwrite these.
constexpr char16_t kGuardUnit = 0xBEEF;
constexpr char kGuardByte = '\x5A';
constexpr std::size_t kGuard = 80;

class CodePage936 : public ::testing::TestWithParam<Codec> {
 protected:
  void SetUp() override { ASSERT_TRUE(expected.loaded()) << "platform/posix/codepage936_table.bin"; }

  // Converts through the codec under test into a buffer of exactly the converted length followed by guard units,
  // and checks that the length agrees with the conversion and that the guard is untouched.
  std::u16string ToWide(const std::string& bytes) const {
    const Codec& codec = GetParam();
    std::size_t length = codec.gbkToWideLength(bytes.data(), bytes.size());
    std::u16string buffer(length + kGuard, kGuardUnit);
    std::size_t written = codec.gbkToWide(bytes.data(), bytes.size(), buffer.data());
    EXPECT_EQ(written, length) << "input " << Hex(bytes);
    EXPECT_EQ(buffer.substr(length), std::u16string(kGuard, kGuardUnit)) << "written past the length";
    buffer.resize(std::min(written, length));
    return buffer;
  }

  std::string ToGbk(const std::u16string& wide) const {
    const Codec& codec = GetParam();
    std::size_t length = codec.wideToGbkLength(wide.data(), wide.size());
    std::string buffer(length + kGuard, kGuardByte);
    std::size_t written = codec.wideToGbk(wide.data(), wide.size(), buffer.data());
    EXPECT_EQ(written, length) << "input " << Hex(wide);
    EXPECT_EQ(buffer.substr(length), std::string(kGuard, kGuardByte)) << "written past the length";
    buffer.resize(std::min(written, length));
    return buffer;
  }

  const Expected& expected = Expected::Get();
};

TEST_P(CodePage936, EverySingleByteAgrees) {
  int failures = 0;
  for (unsigned b = 0; b < 256; ++b) {
    std::string in(1, static_cast<char>(b));
    std::u16string want(1, expected.Single(b));
    if (ToWide(in) != want && failures++ < 10) ADD_FAILURE() << Hex(in) << "-> " << Hex(ToWide(in));
  }
  EXPECT_EQ(failures, 0);
}

TEST_P(CodePage936, EveryLeadByteWithEveryFollowingByteAgrees) {
  int failures = 0;
  int checked = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0; trail < 256; ++trail) {
      std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      std::u16string want = expected.Decode(in);
      std::u16string got = ToWide(in);
      ++checked;
      if (got != want && failures++ < 10) ADD_FAILURE() << Hex(in) << "-> " << Hex(got) << "want " << Hex(want);
    }
  }
  EXPECT_EQ(checked, 126 * 256);
  EXPECT_EQ(failures, 0);
}

TEST_P(CodePage936, EveryUtf16UnitAgrees) {
  int failures = 0;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    std::u16string in(1, static_cast<char16_t>(unit));
    std::string want = expected.Encode(static_cast<char16_t>(unit));
    std::string got = ToGbk(in);
    if (got != want && failures++ < 10) ADD_FAILURE() << Hex(in) << "-> " << Hex(got) << "want " << Hex(want);
  }
  EXPECT_EQ(failures, 0);
}

// What Windows does that the system relies on, stated directly (the file holds the same facts).
TEST_P(CodePage936, KnownConversions) {
  struct Case {
    const char* what;
    std::string gbk;
    std::u16string wide;
  } decodes[] = {
      {"euro sign", "\x80", u"\u20AC"},
      {"0xFF", "\xFF", u"\uF8F5"},
      {"lone lead byte at the end", "A\x81", u"A?"},
      {"lead byte with an invalid trail takes it", std::string("\x81\x20" "A"), u"?A"},
      {"lead byte before a zero byte keeps it", std::string("\x81\0B", 3), std::u16string(u"?\0B", 3)},
      {"first character of the export name", "\xB3\xF5", u"\u521D"},
      {"ideographic space", "\xA1\xA1", u"\u3000"},
  };
  for (const Case& c : decodes) EXPECT_EQ(Hex(ToWide(c.gbk)), Hex(c.wide)) << c.what;
  struct EncodeCase {
    const char* what;
    std::u16string wide;
    std::string gbk;
  } encodes[] = {
      {"euro sign", u"\u20AC", "\x80"},
      {"U+F8F5", u"\uF8F5", "\xFF"},
      {"e acute", u"\u00E9", "\xA8\xA6"},
      {"lone high surrogate", std::u16string(1, char16_t(0xD800)), "?"},
      {"lone low surrogate before a letter", std::u16string{char16_t(0xDC00), u'A'}, "?A"},
      {"surrogate pair", u"\U0001F600", "??"},
      {"unmapped katakana middle dot", u"\u30FB", "?"},
      {"the plugin's name", u"星糖", "\xD0\xC7\xCC\xC7"},
  };
  for (const EncodeCase& c : encodes) EXPECT_EQ(Hex(ToGbk(c.wide)), Hex(c.gbk)) << c.what;
}

// Random streams mixing ASCII runs of every length around the block size with double-byte characters, invalid
// trails, lone lead bytes at the end and arbitrary bytes: the stream rule holds and the lengths match the output.
TEST_P(CodePage936, StreamsFollowTheCharacterRule) {
  std::mt19937 random(936);
  const std::string ascii = "The quick brown fox 0123456789 {}[]\"\\/\t\r\n";
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    int pieces = static_cast<int>(random() % 12);
    for (int k = 0; k < pieces; ++k) {
      switch (random() % 6) {
        case 0:
        case 1: {
          std::size_t run = random() % 40;
          for (std::size_t j = 0; j < run; ++j) in += ascii[random() % ascii.size()];
          break;
        }
        case 2:
        case 3:
          in += static_cast<char>(0x81 + random() % 126);
          in += static_cast<char>(0x40 + random() % 0xBF);
          break;
        case 4:
          in += static_cast<char>(random() % 256);
          break;
        default:
          in += static_cast<char>(0x81 + random() % 126);
          break;
      }
    }
    std::u16string want = expected.Decode(in);
    std::u16string got = ToWide(in);
    ASSERT_EQ(Hex(got), Hex(want)) << "input " << Hex(in);
  }
}

TEST_P(CodePage936, WideStreamsConvertUnitByUnit) {
  std::mt19937 random(1936);
  for (int round = 0; round < 3000; ++round) {
    std::u16string in;
    int pieces = static_cast<int>(random() % 12);
    for (int k = 0; k < pieces; ++k) {
      switch (random() % 5) {
        case 0:
        case 1: {
          std::size_t run = random() % 40;
          for (std::size_t j = 0; j < run; ++j) in += static_cast<char16_t>(0x20 + random() % 0x5F);
          break;
        }
        case 2:
          in += static_cast<char16_t>(0x4E00 + random() % 0x5200);  // CJK ideographs
          break;
        case 3:
          in += u"\U0001F600";  // a surrogate pair
          break;
        default:
          in += static_cast<char16_t>(random() % 0x10000);
          break;
      }
    }
    std::string want = expected.Encode(in);
    std::string got = ToGbk(in);
    ASSERT_EQ(Hex(got), Hex(want)) << "input " << Hex(in);
  }
}

// A non-ASCII character at every position of an ASCII text longer than two blocks, in both directions: the block
// paths hand over to the character paths at the right place, and nothing is written past the converted length.
TEST_P(CodePage936, NonAsciiAtEveryPositionOfAnAsciiRun) {
  for (std::size_t length = 0; length <= 140; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string gbk(length, 'a');
      gbk.insert(at, "\xD6\xD0");  // 中
      std::u16string wide(length, u'a');
      wide.insert(at, u"中");
      EXPECT_EQ(ToWide(gbk), wide) << length << " " << at;
      EXPECT_EQ(ToGbk(wide), gbk) << length << " " << at;
      std::string lone(length, 'b');
      lone.insert(at, "\x81");  // a lone lead byte, at the end when at == length
      EXPECT_EQ(ToWide(lone), expected.Decode(lone)) << length << " " << at;
    }
  }
}

// Every lead byte with every following byte inside a long text, the pairs following each other at every offset of
// the 64-byte blocks (a pair takes 3 bytes with its separator): separated by an ASCII letter, and back to back, where
// a following byte in the lead range lengthens a run of lead-range bytes whose leads only the run's start decides.
TEST_P(CodePage936, EveryLeadByteWithEveryFollowingByteInsideALongText) {
  for (const char* separator : {"A", ""}) {
    std::string in;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0; trail < 256; ++trail) {
        in += static_cast<char>(lead);
        in += static_cast<char>(trail);
        in += separator;
      }
    }
    std::u16string want = expected.Decode(in);
    std::u16string got = ToWide(in);
    ASSERT_EQ(got.size(), want.size()) << "separator \"" << separator << "\"";
    std::size_t first = 0;
    while (first < want.size() && got[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << "separator \"" << separator << "\": first difference at unit " << first
                                  << ": " << Hex(got.substr(first, 8)) << "want " << Hex(want.substr(first, 8));
  }
}

// Every UTF-16 unit inside a long text, alone and with an ASCII letter after each, so that the units sit at both
// kinds of position of the eight-unit steps and between ASCII runs.
TEST_P(CodePage936, EveryUtf16UnitInsideALongText) {
  for (bool spaced : {false, true}) {
    std::u16string in;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
      in += static_cast<char16_t>(unit);
      if (spaced) in += u'a';
    }
    std::string want = expected.Encode(in);
    std::string got = ToGbk(in);
    ASSERT_EQ(got.size(), want.size()) << (spaced ? "spaced" : "alone");
    std::size_t first = 0;
    while (first < want.size() && got[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << (spaced ? "spaced" : "alone") << ": first difference at byte " << first;
  }
}

// Long random texts built of the things the block routines classify: runs of lead-range bytes of odd and even
// length (which run across block ends), ASCII runs of every length around the block size, the single-byte
// characters 0x80 and 0xFF, zero bytes after a lead, Chinese characters, arbitrary bytes.
TEST_P(CodePage936, LongStreamsFollowTheCharacterRule) {
  std::mt19937 random(64);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    std::size_t size = 64 + random() % 1500;
    while (in.size() < size) {
      switch (random() % 8) {
        case 0: {
          std::size_t run = 1 + random() % 70;
          for (std::size_t j = 0; j < run; ++j) in += static_cast<char>(0x81 + random() % 126);
          break;
        }
        case 1:
        case 2: {
          std::size_t run = random() % 140;
          for (std::size_t j = 0; j < run; ++j) in += static_cast<char>(0x20 + random() % 0x5F);
          break;
        }
        case 3:
          in += random() % 2 ? '\x80' : '\xFF';
          break;
        case 4:
          in += static_cast<char>(0x81 + random() % 126);
          in += '\0';
          break;
        case 5:
          in += static_cast<char>(random() % 256);
          break;
        default: {
          std::size_t run = 1 + random() % 30;
          for (std::size_t j = 0; j < run; ++j) {
            in += static_cast<char>(0xB0 + random() % 0x27);
            in += static_cast<char>(0xA1 + random() % 0x5E);
          }
          break;
        }
      }
    }
    std::u16string want = expected.Decode(in);
    std::u16string got = ToWide(in);
    ASSERT_EQ(Hex(got), Hex(want)) << "input " << Hex(in);
  }
}

TEST_P(CodePage936, LongWideStreamsConvertUnitByUnit) {
  std::mt19937 random(65);
  for (int round = 0; round < 300; ++round) {
    std::u16string in;
    std::size_t size = 16 + random() % 800;
    while (in.size() < size) {
      switch (random() % 4) {
        case 0: {
          std::size_t run = random() % 40;
          for (std::size_t j = 0; j < run; ++j) in += static_cast<char16_t>(0x20 + random() % 0x5F);
          break;
        }
        case 1: {
          std::size_t run = 1 + random() % 30;
          for (std::size_t j = 0; j < run; ++j) in += static_cast<char16_t>(0x4E00 + random() % 0x5200);
          break;
        }
        case 2:
          in += random() % 2 ? u'\u20AC' : u'\uF8F5';  // the one-byte codes 0x80 and 0xFF
          break;
        default:
          in += static_cast<char16_t>(random() % 0x10000);
          break;
      }
    }
    std::string want = expected.Encode(in);
    std::string got = ToGbk(in);
    ASSERT_EQ(Hex(got), Hex(want)) << "input " << Hex(in);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodePage936, ::testing::ValuesIn(CodecsUnderTest()),
                         [](const ::testing::TestParamInfo<Codec>& codec) { return codec.param.name; });

}  // namespace
