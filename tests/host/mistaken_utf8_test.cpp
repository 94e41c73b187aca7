// Texts in UTF-8 where code page 936 is due: told apart from code page 936 texts, including the ones whose bytes are
// well-formed UTF-8 by chance.
#include <gtest/gtest.h>

#include <string>

#include "host/mistaken_utf8.h"
#include "host/text_convert.h"

namespace xt::host {
namespace {

// Runs the detector over a table of byte strings, then pins the wording that shows a mistaken text
// in both readings. Well-formed UTF-8 alone is not enough for a yes: the bytes must also decode to
// something Chinese, full-width punctuation included.
TEST(MistakenUtf8, TellsUtf8ChineseFromCodePage936) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
  };
  // The malformed rows each break a different rule: E6 announces three bytes but two are there, E0
  // 80 AF spells U+002F in three bytes, and ED A0 80 is U+D800.
  const Case cases[] = {
      {"Chinese in UTF-8", "星糖", true},
      {"a full-width comma in UTF-8", "，", true},
      {"Chinese in UTF-8 among ASCII", "echo 你好 there", true},
      {"a supplementary-plane ideograph in UTF-8", "\xF0\xA0\x80\x80", true},
      {"Chinese in code page 936", Utf8ToCp936("星糖"), false},
      {"a code page 936 text that is well-formed UTF-8 (没 is C3 BB, which UTF-8 reads as û)", Utf8ToCp936("没"), false},
      {"Latin letters in UTF-8: both encodings could mean them, nothing Chinese is lost", "café", false},
      {"plain ASCII, the same in both", "ping 123", false},
      {"the empty text", "", false},
      {"UTF-8 Chinese next to code page 936 Chinese: not UTF-8 as a whole", "星糖" + Utf8ToCp936("星糖"), false},
      {"a UTF-8 sequence cut short", std::string("\xE6\x98", 2), false},
      {"an overlong form", "\xE0\x80\xAF", false},
      {"a surrogate written as UTF-8", "\xED\xA0\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8) << c.what;
}

// 星糖 is six UTF-8 bytes, which code page 936 pairs into three characters. In the cut text, 1 + 72
// + 4 bytes are the opening quote, 24 three-byte characters, then the three-byte ellipsis and
// closing quote.
TEST(MistakenUtf8, ShowsBothReadings) {
  EXPECT_EQ(DescribeMistakenUtf8("星糖"), "\"星糖\" in UTF-8, which a host reads as \"鏄熺硸\"");
  std::string many;
  for (int k = 0; k < 30; ++k) many += "星";
  EXPECT_EQ(DescribeMistakenUtf8(many).substr(0, 1 + 24 * 3 + 4), "\"" + many.substr(0, 24 * 3) + "…\"")
      << "each reading is cut after 24 characters";
}

}  // namespace
}  // namespace xt::host
