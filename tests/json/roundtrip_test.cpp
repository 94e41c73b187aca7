// Round trips: parse -> write -> parse gives the same tree, and for standard JSON the same text as the first write.
// The documents come from a seeded generator, so every run checks the same few hundred documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "json/json_document.h"
#include "json/json_writer.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Tree;

class JsonRoundTripTest : public JsonTest {};

// A small deterministic generator (xorshift) of standard JSON texts in UTF-16.
class Generator {
 public:
  explicit Generator(uint64_t seed) : state_(seed * 2654435761u + 1) {}

  std::u16string Document() {
    std::u16string out;
    Value(out, 0);
    return out;
  }

 private:
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

  void String(std::u16string& out) {
    out += u'"';
    for (uint32_t k = 0, n = Below(12); k < n; ++k) {
      switch (Below(9)) {
        case 0: out += u"\\n"; break;
        case 1: out += u"\\\""; break;
        case 2: out += u"\\\\"; break;
        case 3: out += u"\\u4e2d"; break;
        case 4: out += u"\\uD83D\\uDE00"; break;
        case 5: out += u"/"; break;
        case 6: out += static_cast<char16_t>(0x4E00 + Below(0x100)); break;
        case 7: out += u"\\t"; break;
        default: out += static_cast<char16_t>(u'a' + Below(26)); break;
      }
    }
    out += u'"';
  }

  void Number(std::u16string& out) {
    static const char16_t* const kNumbers[] = {u"0", u"-1", u"42", u"1.5", u"-0.25", u"1e10", u"2.5E-3",
                                               u"123456789012345", u"3.14159265358979", u"-9223372036854775808"};
    out += kNumbers[Below(10)];
  }

  void Value(std::u16string& out, int depth) {
    uint32_t kind = depth > 6 ? Below(5) : Below(7);
    switch (kind) {
      case 0: out += u"null"; break;
      case 1: out += Below(2) ? u"true" : u"false"; break;
      case 2: Number(out); break;
      case 3:
      case 4: String(out); break;
      case 5: {
        out += u'[';
        for (uint32_t k = 0, n = Below(5); k < n; ++k) {
          if (k) out += u',';
          Value(out, depth + 1);
        }
        out += u']';
        break;
      }
      default: {
        out += u'{';
        for (uint32_t k = 0, n = Below(6); k < n; ++k) {
          if (k) out += u',';
          out += u"\"k" + test::Wide(std::to_string(Below(8))) + u"\":";  // duplicate keys now and then
          Value(out, depth + 1);
        }
        out += u'}';
        break;
      }
    }
  }

  uint64_t state_;
};

TEST_F(JsonRoundTripTest, ParseWriteParse) {
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    std::u16string text = Generator(seed).Document();
    Tree first;
    ASSERT_EQ(ParseJson(first.root(), text, kDecodeUnicodeEscapes, nullptr), kParseOk) << test::Narrow(text);
    for (bool pretty : {false, true}) {
      WrittenText written = WriteJson(first.root(), pretty, true, 0);
      Tree second;
      ASSERT_EQ(ParseJson(second.root(), written.view(), kDecodeUnicodeEscapes, nullptr), kParseOk)
          << test::Narrow(written.view());
      // Same tree: written again, the text is the same as the first writer's output.
      EXPECT_EQ(WriteJson(second.root(), pretty, true, 0).view(), written.view()) << seed;
    }
  }
}

TEST_F(JsonRoundTripTest, DocumentsThroughTheCodePage) {
  // Load -> ToText -> Load with code page 936 text, both forms.
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    std::u16string text = Generator(seed).Document();
    JsonDocument wide;
    ASSERT_TRUE(wide.LoadW(text));
    WideText once = wide.ToTextW();
    JsonDocument again;
    ASSERT_TRUE(again.LoadW(once.view()));
    EXPECT_EQ(again.ToTextW(), once.view());
    JsonDocument narrow;
    ASSERT_TRUE(narrow.Load(wide.ToText()));
    xt::Text gbk = narrow.ToText();
    JsonDocument narrowAgain;
    ASSERT_TRUE(narrowAgain.Load(gbk));
    EXPECT_EQ(narrowAgain.ToText(), gbk);
  }
}

}  // namespace
}  // namespace xt::json
