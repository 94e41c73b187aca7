// The host's conversions between code page 936 and UTF-8, and its well-formedness checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/system/host_system.h"
#include "host/text_convert.h"
#include "platform/codepage936.h"

namespace xt::host {
namespace {

TEST(TextConvert, RoundTripsTextsOfTheCodePage) {
  for (const char* utf8 : {"", "ascii", "星糖", "初始化", "取插件数据目录", "€", "混合 mixed 文本\r\n"}) {
    bool lossless = false;
    std::string gbk = Utf8ToCp936(utf8, &lossless);
    EXPECT_TRUE(lossless) << utf8;
    EXPECT_TRUE(IsWellFormedCp936(gbk)) << utf8;
    EXPECT_EQ(Cp936ToUtf8(gbk), utf8);
  }
  EXPECT_EQ(Utf8ToCp936("初始化"), "\xB3\xF5\xCA\xBC\xBB\xAF") << "the export's name, whose bytes are the point";
}

TEST(TextConvert, ReportsWhatTheCodePageCannotHold) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80", "??"},  // an emoji: outside the code page, one "?" per UTF-16 unit
      {"a\xFF" "b", "a?b"},        // invalid UTF-8
      {"\xE6\x98", "?"},           // a truncated sequence
      {"\xC0\xAF", "??"},          // an overlong form: two bytes that start nothing
  };
  for (const Case& c : cases) {
    bool lossless = true;
    EXPECT_EQ(Utf8ToCp936(c.utf8, &lossless), c.gbk);
    EXPECT_FALSE(lossless);
  }
}

TEST(TextConvert, ChecksWellFormedness) {
  struct Case {
    std::string bytes;
    bool cp936;
    std::size_t firstBadUtf8;  // npos when well-formed UTF-8
  };
  const std::size_t none = std::string::npos;
  const Case cases[] = {
      {"", true, none},
      {"plain", true, none},
      {"\xB3\xF5", true, 0},           // GBK, not UTF-8
      {"\xB3", false, 0},              // a lead byte without its trail
      {"\x81\x7F", false, 0},          // 0x7F is no trail byte
      {"\xFF", false, 0},
      {"\x80", true, 0},               // the euro sign of code page 936
      {"ok\xE6\x98\x9F", false, none},  // UTF-8 of 星
      {"ok\xED\xA0\x80", true, 2},      // a UTF-8 encoded surrogate (as GBK: a pair and a euro sign)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWellFormedCp936(c.bytes), c.cp936) << testing::PrintToString(c.bytes);
    EXPECT_EQ(FirstMalformedUtf8(c.bytes), c.firstBadUtf8) << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("星"), u"星");
}

// The host converts with the system's converter, the plugin with its own codec: the two must agree on every code the
// code page defines (on Linux this holds the plugin's table against iconv), and the host refuses what it cannot
// represent rather than guessing.
TEST(TextConvert, TheSystemsConverterAgreesWithThePluginsCodecOnEveryDefinedCode) {
  std::string all;
  std::vector<std::string> codes;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  codes.push_back("\x80");
  std::size_t defined = 0;
  for (const std::string& code : codes) {
    std::u16string host = system::Cp936ToUtf16(code);
    char16_t plugin[2] = {};
    std::size_t units = platform::GbkToWide(code.data(), code.size(), plugin);
    ASSERT_EQ(units, 1u) << testing::PrintToString(code);
    if (host == u"\uFFFD") {
      // A code the system leaves undefined is one of the user-defined areas, which the plugin's codec maps into the
      // private use area as Windows does; the host makes no guess.
      EXPECT_TRUE(plugin[0] >= 0xE000 && plugin[0] <= 0xF8FF) << testing::PrintToString(code);
      continue;
    }
    ++defined;
    EXPECT_EQ(host[0], plugin[0]) << testing::PrintToString(code);
    bool lossless = true;
    EXPECT_EQ(system::Utf16ToCp936(host, &lossless), code) << testing::PrintToString(code);
    EXPECT_TRUE(lossless);
  }
  EXPECT_GT(defined, 20000u) << "code page 936 defines some 21800 double-byte codes";
}

TEST(TextConvert, WhatTheCodePageLeavesUndefinedIsReplaced) {
  EXPECT_EQ(system::Cp936ToUtf16("\xFF"), u"\uFFFD");
  EXPECT_EQ(system::Cp936ToUtf16("a\x81"), u"a\uFFFD") << "a lead byte at the end";
  EXPECT_EQ(system::Cp936ToUtf16("\x81\x30z"), u"\uFFFD0z") << "a lead byte without a trail byte costs itself only";
  EXPECT_EQ(system::Cp936ToUtf16("\xA1\x40z"), u"\uFFFDz") << "a user-defined code is one character";
  bool lossless = true;
  EXPECT_EQ(system::Utf16ToCp936(u"\uE000\u00AA", &lossless), "??") << "private use and no look-alike";
  EXPECT_FALSE(lossless);
}

}  // namespace
}  // namespace xt::host
