// The shared text routines, byte for byte: positions from 1, ASCII-only case folding, "#引号" in markers, full-width
// spaces in Trim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/text_routines.h"
#include "platform/codepage936.h"

namespace {

using namespace xt::http;

// A code page 936 text from a UTF-16 literal (the tests' sources are UTF-8, like the library's).
std::string Gbk(std::u16string_view wide) {
  std::string out(xt::platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  xt::platform::WideToGbk(wide.data(), wide.size(), out.data());
  return out;
}

// Shows bytes readably in a failure message.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

const std::string kFullWidthSpace = "\xA1\xA1";  // the byte values are the point: U+3000 in code page 936

TEST(TextRoutines, FullWidthSpaceIsA1A1) { EXPECT_EQ(Gbk(u"\u3000"), kFullWidthSpace); }

TEST(TextRoutines, Trim) {
  const std::string star = Gbk(u"星");
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\ta\t", "\ta\t"},                                          // tabs stay
      {"\r\na\r\n", "\r\na\r\n"},                                  // line breaks stay
      {kFullWidthSpace + " a" + kFullWidthSpace, "a"},             // full-width spaces at both ends
      {" " + kFullWidthSpace + " " + star + " " + kFullWidthSpace, star},
      {"a" + kFullWidthSpace + "b", "a" + kFullWidthSpace + "b"},  // inside stays
      {"\xA1", "\xA1"},                                            // half a full-width space is not one
      {" \xA1\xA1\xA1", "\xA1"},
      // The end walked by characters: a character whose trail byte is A1, then a lone A1, ends in no full-width
      // space; after a whole character a full-width space still goes.
      {"a\x81\xA1\xA1", "a\x81\xA1\xA1"},
      {"a\x81\xA1\xA1\xA1", "a\x81\xA1"},
      {star + " " + kFullWidthSpace + kFullWidthSpace, star},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text).view(), c.expected) << Shown(c.text);
}

TEST(TextRoutines, CapitaliseFirst) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""}, {"referer", "Referer"}, {"Referer", "Referer"}, {"rEFERER", "REFERER"},
      {"1abc", "1abc"}, {"\xE0x", "\xE0x"}, {"a", "A"}, {"z-a", "Z-a"},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitaliseFirst(c.text).view(), c.expected) << Shown(c.text);
}

TEST(TextRoutines, TextBetween) {
  const std::string quoteWord = Gbk(u"#引号");
  struct Case {
    std::string text, start, end;
    int32_t position;
    bool caseInsensitive;
    std::string expected;
  } cases[] = {
      {"User-Agent: x\r\n", "User-Agent:", "\r\n", 1, false, " x"},
      {"a[1]b[2]", "[", "]", 1, false, "1"},
      {"a[1]b[2]", "[", "]", 4, false, "2"},              // from byte 4 on
      {"a[1]b[2]", "[", "]", 0, false, "1"},              // 0 counts as 1
      {"a[1]b[2]", "[", "]", -5, false, "1"},
      {"a[1]b[2]", "[", "]", 9, false, ""},               // beyond the end
      {"a[1]b[2]", "[", "]", 8, false, ""},
      {"a[]b", "[", "]", 1, false, ""},                   // nothing between
      {"a[1b", "[", "]", 1, false, ""},                   // no end marker
      {"a1]b", "[", "]", 1, false, ""},                   // no start marker
      {"]x[y]", "[", "]", 1, false, "y"},                 // the end marker is searched after the start
      {"user-agent: x\r\n", "User-Agent:", "\r\n", 1, false, ""},
      {"user-agent: x\r\n", "User-Agent:", "\r\n", 1, true, " x"},
      {"key=\"value\";", "key=" + quoteWord, quoteWord, 1, false, "value"},  // #引号 stands for a double quote
      {"a\"b\"", quoteWord, quoteWord + quoteWord, 1, false, ""},
      {"ab", "", "b", 1, false, "a"},                     // an empty start marker is found at the start
      {"ab", "a", "", 1, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.position, c.caseInsensitive).view(), c.expected)
        << Shown(c.text) << " between " << Shown(c.start) << " and " << Shown(c.end) << " from " << c.position;
  }
}

TEST(TextRoutines, TextBetweenFoldsAsciiLetterBytesOnly) {
  // Bytes are compared: the byte values of A-Z fold, those of other characters (0xC0 and 0xE0 are not letters) never.
  EXPECT_EQ(TextBetween("x\xB0\x41zy", "\xB0\x61", "y", 1, true).view(), "z");
  EXPECT_EQ(TextBetween("x\xB0\x41zy", "\xB0\x61", "y", 1, false).view(), "");
  EXPECT_EQ(TextBetween("x\xC0zy", "\xE0", "y", 1, true).view(), "");
}

TEST(TextRoutines, TextBeforeAndAfterFirstColon) {
  struct Case {
    std::string text, marker, before, afterColon;
  } cases[] = {
      {"Set-Cookie: a=1", ": ", "Set-Cookie", "a=1"},
      {"Set-Cookie:a=1", ": ", "", "a=1"},
      {"a:b:c", ":", "a", "b:c"},
      {"no colon", ":", "", ""},
      {"", ":", "", ""},
      {"x:  " + kFullWidthSpace + "v " + kFullWidthSpace, ":", "x", "v"},
      {"x:\tv", ":", "x", "\tv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBefore(c.text, c.marker).view(), c.before) << Shown(c.text);
    EXPECT_EQ(TextAfterFirstColon(c.text).view(), c.afterColon) << Shown(c.text);
  }
}

TEST(TextRoutines, FindInList) {
  std::vector<xt::Text> list;
  for (const char* s : {"a=1", "b=2", "", "a=1"}) list.emplace_back(s);
  struct Case {
    std::string text;
    int32_t expected;
  } cases[] = {{"a=1", 1}, {"b=2", 2}, {"", 3}, {"A=1", -1}, {"a=", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindInList(list, c.text), c.expected) << c.text;
  EXPECT_EQ(FindInList({}, "a"), -1);
}

TEST(TextRoutines, JoinUnique) {
  struct Case {
    std::string text, separator, expected;
  } cases[] = {
      {"x=1; x=1", "; ", "x=1"},
      {"a; b; a; c; b", "; ", "a; b; c"},
      {"a; A", "; ", "a; A"},             // exact comparison
      {"", "; ", ""},
      {"a; ; ; b", "; ", "a; ; b"},       // one empty piece is kept once
      {"a; b", "", "a; b"},               // no separator: the text is one piece
      {"a;;b;;a", ";;", "a;;b"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinUnique(c.text, c.separator).view(), c.expected) << c.text;
}

TEST(TextRoutines, MultiReplace) {
  struct Case {
    std::string text;
    std::vector<ReplacePair> pairs;
    ReplaceOptions options;
    std::string expected;
  } cases[] = {
      // The image list's two pairs: CR LF becomes one LF, two CR LF in a row two LF.
      {"a\r\nb\r\n\r\nc", {{"\r", "\n"}, {"\n\n", "\n"}}, {}, "a\nb\n\nc"},
      {"a\rb", {{"\r", "\n"}, {"\n\n", "\n"}}, {}, "a\nb"},
      {"aaa", {{"aa", "b"}}, {}, "ba"},                                // left to right, no overlaps
      {"aXbxc", {{"x", "-"}}, {}, "a-b-c"},                            // case folded by default
      {"aXbxc", {{"x", "-"}}, {.caseSensitive = true}, "aXb-c"},
      {"xxxx", {{"x", "y"}}, {.count = 2}, "yyxx"},
      {"xxxx", {{"x", "y"}}, {.count = 0}, "xxxx"},
      {"xxxx", {{"x", "y"}}, {.count = -1}, "yyyy"},
      {"xxxx", {{"x", "y"}}, {.startPosition = 3}, "xxyy"},             // bytes before the start are kept
      {"xxxx", {{"x", "y"}}, {.startPosition = 0}, "yyyy"},             // 0 means 1
      {"xxxx", {{"x", "y"}}, {.startPosition = 9}, "xxxx"},
      {"abc", {{"", "z"}}, {}, "abc"},                                  // an empty search leaves the text
      {"abc", {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "f"}}, {}, "fff"},  // each on the last result
      {"abc", {}, {}, "abc"},
      {"\xC0", {{"\xE0", "!"}}, {}, "\xC0"},                           // only ASCII letters fold
      {"\xB0\x41", {{"\x41", "!"}}, {}, "\xB0!"},                      // bytes, not characters
  };
  for (const Case& c : cases) EXPECT_EQ(MultiReplace(c.text, c.pairs, c.options).view(), c.expected) << Shown(c.text);
}

TEST(TextRoutines, NormaliseHeaderNames) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"referer: x", "Referer: x"},
      {"content-type: y", "Content-Type: y"},
      {"x-requested-with: XMLHttpRequest", "X-Requested-With: XMLHttpRequest"},
      {"aCCEPT-lANGUAGE: zh-cn", "ACCEPT-LANGUAGE: zh-cn"},    // letters after the first keep their case
      {"referer: x\r\nnocolon\r\naccept: */*", "Referer: x\r\nAccept: */*"},  // lines without ":" dropped
      {"\r\nreferer: x\r\n", "Referer: x"},
      {"a--b: 1", "A--B: 1"},
      {"name:value:more", "Name:value:more"},                   // the rest from the ":" on unchanged
      {"", ""},
      {"nocolon", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseHeaderNames(c.text).view(), c.expected) << Shown(c.text);
}

}  // namespace
