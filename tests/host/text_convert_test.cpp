// The host's conversions between code page 936 and UTF-8, and its well-formedness checks.
#include <gtest/gtest.h>

#include <string>

#include "host/text_convert.h"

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

}  // namespace
}  // namespace xt::host
