// Code page 936: both backends against the conversions the real MultiByteToWideChar / WideCharToMultiByte give
// (platform/posix/codepage936_table.bin, measured under Wine by tools/windows_reference). Under Wine this checks
// the real calls against the file; on Linux it checks our codec, which is built from the file, including its
// ASCII blocks, its handling of the text's end and its stream logic. Every single byte, every lead byte with every
// following byte and every UTF-16 unit is covered.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/codepage936.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace {

using xt::platform::GbkToWide;
using xt::platform::GbkToWideLength;
using xt::platform::WideToGbk;
using xt::platform::WideToGbkLength;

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

std::u16string ToWide(const std::string& bytes) {
  std::u16string wide(GbkToWideLength(bytes.data(), bytes.size()), u'\0');
  std::size_t written = GbkToWide(bytes.data(), bytes.size(), wide.data());
  EXPECT_EQ(written, wide.size());
  return wide;
}

std::string ToGbk(const std::u16string& wide) {
  std::string bytes(WideToGbkLength(wide.data(), wide.size()), '\0');
  std::size_t written = WideToGbk(wide.data(), wide.size(), bytes.data());
  EXPECT_EQ(written, bytes.size());
  return bytes;
}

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

class CodePage936 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(expected.loaded()) << "platform/posix/codepage936_table.bin"; }
  const Expected& expected = Expected::Get();
};

TEST_F(CodePage936, EverySingleByteAgrees) {
  int failures = 0;
  for (unsigned b = 0; b < 256; ++b) {
    std::string in(1, static_cast<char>(b));
    std::u16string want(1, expected.Single(b));
    if (ToWide(in) != want && failures++ < 10) ADD_FAILURE() << Hex(in) << "-> " << Hex(ToWide(in));
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(CodePage936, EveryLeadByteWithEveryFollowingByteAgrees) {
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

TEST_F(CodePage936, EveryUtf16UnitAgrees) {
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
TEST_F(CodePage936, KnownConversions) {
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

TEST_F(CodePage936, NullAndEmptyAreTheEmptyText) {
  char16_t wide[1] = {u'x'};
  char gbk[1] = {'x'};
  EXPECT_EQ(GbkToWideLength(nullptr, 0), 0u);
  EXPECT_EQ(GbkToWide(nullptr, 0, wide), 0u);
  EXPECT_EQ(WideToGbkLength(nullptr, 0), 0u);
  EXPECT_EQ(WideToGbk(nullptr, 0, gbk), 0u);
  EXPECT_EQ(GbkToWide("", 0, wide), 0u);
  EXPECT_EQ(WideToGbk(u"", 0, gbk), 0u);
  EXPECT_EQ(wide[0], u'x');
  EXPECT_EQ(gbk[0], 'x');
}

// Random streams mixing ASCII runs of every length around the block size with double-byte characters, invalid
// trails, lone lead bytes at the end and arbitrary bytes: the stream rule holds and the lengths match the output.
TEST_F(CodePage936, StreamsFollowTheCharacterRule) {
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
    ASSERT_EQ(GbkToWideLength(in.data(), in.size()), want.size());
  }
}

TEST_F(CodePage936, WideStreamsConvertUnitByUnit) {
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
    ASSERT_EQ(WideToGbkLength(in.data(), in.size()), want.size());
  }
}

// A non-ASCII character at every position of a long ASCII text, in both directions: the block paths hand over to
// the character paths at the right place, and nothing is written past the converted length.
TEST_F(CodePage936, NonAsciiAtEveryPositionOfAnAsciiRun) {
  for (std::size_t length = 0; length <= 70; ++length) {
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

}  // namespace
