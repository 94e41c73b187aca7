// The kit's text helpers: the six conversions with what cannot be converted, the UTF-8 decoder against an encoder
// over every scalar value, round trips over every character the code page has, the trimming of blanks inside double
// byte characters, and TextIn's two forms.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/text.h"
#include "platform/codepage936.h"
#include "platform/utf8.h"

namespace {

using xt::kit::GbkFromUtf16;
using xt::kit::GbkFromUtf8;
using xt::kit::Utf16FromGbk;
using xt::kit::Utf16FromUtf8;
using xt::kit::Utf8FromGbk;
using xt::kit::Utf8FromUtf16;

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15], ' '};
  return out;
}

std::string Hex(std::u16string_view units) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t u : units) {
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
    out += ' ';
  }
  return out;
}

// UTF-8 in: the code page 936 and UTF-16 forms, malformed sequences replaced one maximal ill-formed part at a time.
TEST(KitText, FromUtf8) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
    std::string gbk;
  } cases[] = {
      {"empty", "", u"", ""},
      {"ASCII", "ping 2d6", u"ping 2d6", "ping 2d6"},
      {"the plugin's name", "星糖", u"星糖", "\xD0\xC7\xCC\xC7"},
      {"full-width colon and space", "：\u3000", u"：\u3000", "\xA3\xBA\xA1\xA1"},
      {"euro sign", "\u20AC", u"\u20AC", "\x80"},
      {"a zero byte is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"beyond U+FFFF: a surrogate pair, \"??\" in the code page", "\xF0\x9F\x98\x80", u"\U0001F600", "??"},
      {"a character the code page lacks", "\u30FB", u"\u30FB", "?"},
      {"stray continuation byte", "a\x80" "b", u"a\uFFFDb", "a?b"},
      {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD", "??"},
      {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", "???"},
      {"truncated at the end", "\xE6\x98", u"\uFFFD", "?"},
      {"truncated before ASCII", "\xE6\x98" "a", u"\uFFFDa", "?a"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
      {"lead byte F5", "\xF5\x80", u"\uFFFD\uFFFD", "??"},
      {"the largest scalar value", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Utf16FromUtf8(c.utf8)), Hex(c.utf16)) << c.what;
    EXPECT_EQ(Hex(GbkFromUtf8(c.utf8).view()), Hex(c.gbk)) << c.what;
  }
}

// Code page 936 in: the UTF-16 and UTF-8 forms, with the codec's rules for what is not a character.
TEST(KitText, FromGbk) {
  struct Case {
    const char* what;
    std::string gbk;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"empty", "", u"", ""},
      {"the plugin's name", "\xD0\xC7\xCC\xC7", u"星糖", "星糖"},
      {"euro sign", "\x80", u"\u20AC", "\u20AC"},
      {"lone lead byte at the end", "A\x81", u"A?", "A?"},
      {"lead byte with an invalid trail takes it", "\x81\x20" "A", u"?A", "?A"},
      {"0xFF, a private-use character", "\xFF", u"\uF8F5", "\uF8F5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Utf16FromGbk(c.gbk)), Hex(c.utf16)) << c.what;
    EXPECT_EQ(Hex(Utf8FromGbk(c.gbk)), Hex(c.utf8)) << c.what;
  }
}

TEST(KitText, FromUtf16) {
  struct Case {
    const char* what;
    std::u16string utf16;
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"empty", u"", "", ""},
      {"the plugin's name", u"星糖", "\xD0\xC7\xCC\xC7", "星糖"},
      {"surrogate pair", u"\U0001F600", "??", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string(1, char16_t(0xD800)), "?", "\xEF\xBF\xBD"},
      {"lone low surrogate before a letter", std::u16string{char16_t(0xDC00), u'A'}, "?A", "\xEF\xBF\xBD" "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(GbkFromUtf16(c.utf16).view()), Hex(c.gbk)) << c.what;
    EXPECT_EQ(Hex(xt::kit::Gbk(c.utf16).view()), Hex(c.gbk)) << c.what;
    EXPECT_EQ(Hex(Utf8FromUtf16(c.utf16)), Hex(c.utf8)) << c.what;
  }
}

// The decoder against the system's encoder: every scalar value, in one text, decodes to its UTF-16 form.
TEST(KitText, EveryScalarValueDecodes) {
  std::string utf8;
  std::u16string expected;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    xt::platform::AppendUtf8(utf8, c);
    if (c < 0x10000) {
      expected += static_cast<char16_t>(c);
    } else {
      expected += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      expected += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  std::u16string decoded = Utf16FromUtf8(utf8);
  ASSERT_EQ(decoded.size(), expected.size());
  std::size_t first = 0;
  while (first < decoded.size() && decoded[first] == expected[first]) ++first;
  EXPECT_EQ(first, decoded.size()) << "first difference at unit " << first;
  EXPECT_EQ(Utf8FromUtf16(decoded), utf8);
}

// Every UTF-16 unit the code page has survives code page 936 -> UTF-8 -> code page 936 and UTF-16 -> UTF-8 -> UTF-16.
TEST(KitText, EveryCharacterOfTheCodePageRoundTrips) {
  int characters = 0;
  for (char32_t unit = 1; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    std::u16string wide(1, static_cast<char16_t>(unit));
    xt::Text gbk = GbkFromUtf16(wide);
    if (gbk.view() == "?" && unit != u'?') continue;  // not in the code page
    ++characters;
    std::string utf8 = Utf8FromGbk(gbk.view());
    ASSERT_EQ(GbkFromUtf8(utf8), gbk) << std::hex << static_cast<uint32_t>(unit);
    ASSERT_EQ(Utf16FromUtf8(Utf8FromUtf16(wide)), wide) << std::hex << static_cast<uint32_t>(unit);
  }
  EXPECT_GT(characters, 21000) << "the code page holds some 22000 characters";
}

TEST(KitText, TrimBlanksWalksCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"ASCII spaces", "  a b  ", "a b"},
      {"full-width spaces", "\xA1\xA1" "a\xA1\xA1", "a"},
      {"mixed", " \xA1\xA1 a \xA1\xA1 ", "a"},
      {"tabs and line breaks stay", "\ta\r\n", "\ta\r\n"},
      {"only blanks", " \xA1\xA1 ", ""},
      {"empty", "", ""},
      // 0x81 0xA1 is one character; the A1 after it is a lone lead byte, not half of a full-width space.
      {"A1 A1 that straddles a character", "x\x81\xA1\xA1", "x\x81\xA1\xA1"},
      {"a character ending in A1 before a blank", "\xB0\xA1\xA1\xA1", "\xB0\xA1"},
      {"a lone lead byte at the end stays", "a \xA1", "a \xA1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(xt::kit::TrimBlanks(c.text)), Hex(c.trimmed)) << c.what;
  EXPECT_EQ(xt::kit::BlankAt(" x"), 1u);
  EXPECT_EQ(xt::kit::BlankAt("\xA1\xA1x"), 2u);
  EXPECT_EQ(xt::kit::BlankAt("\xA1"), 0u);
  EXPECT_EQ(xt::kit::BlankAt(""), 0u);
}

TEST(KitText, TextInTakesBothForms) {
  std::string bytes = "\xD0\xC7\xCC\xC7";
  xt::Text text(bytes);
  const char* none = nullptr;
  const char16_t* noWide = nullptr;
  struct Case {
    const char* what;
    xt::kit::TextIn in;
    std::string gbk;
  } cases[] = {
      {"UTF-16 literal, converted", u"星糖", bytes},
      {"std::u16string", std::u16string(u"星糖"), bytes},
      {"code page 936 bytes, as they are", bytes, bytes},
      {"a Text", text, bytes},
      {"a string view", std::string_view(bytes).substr(0, 2), bytes.substr(0, 2)},
      {"null bytes", none, ""},
      {"null UTF-16", noWide, ""},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.in.view()), Hex(c.gbk)) << c.what;
    EXPECT_EQ(c.in.Copy(), c.gbk) << c.what;
    EXPECT_EQ(c.in.empty(), c.gbk.empty()) << c.what;
    EXPECT_FALSE(c.in.failed()) << c.what;
  }
  // A copied TextIn of the converted form keeps its own text.
  xt::kit::TextIn original(u"骰子");
  xt::kit::TextIn copy = original;
  original = xt::kit::TextIn(u"x");
  EXPECT_EQ(copy.Copy(), "\xF7\xBB\xD7\xD3");
}

}  // namespace
