// ParseJson: the lenient grammar, result codes, error positions, options and the decoding of escapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "json/json_parser.h"
#include "platform/fault_injection.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Tree;
using test::Wide;

class JsonParserTest : public JsonTest {};

struct ParseCase {
  std::string text;
  int32_t code;
  int32_t position;
  std::string written;  // the tree written compactly after the parse (for failures: the cleared target)
  int32_t options = kDecodeUnicodeEscapes;
};

// Each case is parsed with the tree's blocks from the pools and from an arena: the same results either way.
void RunCases(const ParseCase* cases, std::size_t count) {
  using Memory = detail::ParseMethod::Memory;
  for (Memory memory : {Memory::Pools, Memory::Arena}) {
    const char* where = memory == Memory::Pools ? "pools" : "arena";
    for (std::size_t k = 0; k < count; ++k) {
      const ParseCase& c = cases[k];
      Tree tree;
      std::u16string text = Wide(c.text);
      text.push_back(0);
      int32_t position = -1;
      detail::ParseMethod method;
      method.memory = memory;
      int32_t code = detail::ParseJsonWith(tree.root(), text, c.options, &position, method);
      EXPECT_EQ(code, c.code) << where << "\n" << test::Caret(c.text, position);
      EXPECT_EQ(position, c.position) << where << "\n" << test::Caret(c.text, position);
      EXPECT_EQ(tree.Write(), c.written) << where << ": " << c.text;
    }
  }
}

TEST_F(JsonParserTest, AcceptedTexts) {
  const ParseCase cases[] = {
      {"{\"a\":1,\"b\":[true,null,\"x\"]}", 0, 0, "{\"a\":1,\"b\":[true,null,\"x\"]}"},
      {"{a:1}", 0, 0, "{\"a\":1}"},
      {"{'a':'b'}", 0, 0, "{\"a\":\"b\"}"},
      {"['a\"b']", 0, 0, "[\"a\\\"b\"]"},
      {"[1,2,]", 0, 0, "[1,2]"},
      {"{\"a\":1,}", 0, 0, "{\"a\":1}"},
      {"[1,,2]", 0, 0, "[1,2]"},
      {"{\"a\":1}{\"b\":2}", 0, 0, "{\"a\":1,\"b\":2}"},
      {"{\"a\":1}[2]", 0, 0, "[2]"},
      {"[[1] 2]", 0, 0, "[[1],2]"},
      {"{\"a\":1,\"a\":2,\"b\":3}", 0, 0, "{\"a\":2,\"b\":3}"},
      {" { \"a\" : [ 1 , { } ] } ", 0, 0, "{\"a\":[1,{}]}"},
      {"{\"a\":{\"b\":{}},\"c\":[[],[[]]]}", 0, 0, "{\"a\":{\"b\":{}},\"c\":[[],[[]]]}"},
      {"[1.50,1E+5,+5,007,-,.5,1-2]", 0, 0, "[1.50,1E+5,+5,007,-,.5,1-2]"},
      {"123", 0, 0, "123"},
      {" 123", 0, 0, " 123"},
      {"true", 0, 0, "true"},
      {"'text'", 0, 0, "\"text\""},
      {"\"{\"", 0, 0, "\"{\""},  // a whole-text scalar, read once, is the result
      {"\"[1]\"", 0, 0, "\"[1]\""},
      {"{}", 0, 0, "{}"},
      {"   ", 0, 0, "{}"},  // blanks only: the target is cleared and keeps its type
      {"", 0, 0, "{}"},
      {"{}x", 0, 0, "{}", kDecodeUnicodeEscapes | kIgnoreStrayText},
      {"x{\"a\":1}y", 0, 0, "{\"a\":1}", kIgnoreStrayText},
      {"[\"\\u4e2d\"]", 0, 0, "[\"\\\\u4e2d\"]", 0},
      {"{\"\\u0041\":1}", 0, 0, "{\"A\":1}"},
      {"{\"\\u0041\":1}", 0, 0, "{\"\\\\u0041\":1}", 0},
      {"[\"a\"\"b\"]", 0, 0, "[\"a\\\"\\\"b\"]"},
      {"[99999999999999999999,-99999999999999999999]", 0, 0, "[99999999999999999999,-99999999999999999999]"},
  };
  RunCases(cases, std::size(cases));
}

TEST_F(JsonParserTest, RefusedTexts) {
  // A failed parse clears the target; a root container opened on the way keeps its type code.
  const ParseCase cases[] = {
      {"{,}", kParseBadValue, 0, "{}"},
      {"{\"a\":1,,\"b\":2}", kParseBadValue, 0, "{}"},
      {"{\"\":1}", kParseBadStructure, 3, "{}"},
      {"[[1] [2]]", kParseBadStructure, 5, "[]"},
      {"{\"a\" 1}", kParseBadStructure, 5, "{}"},
      {"{\"a\":}", kParseBadValue, 5, "{}"},
      {"{\"a\"}", kParseBadValue, 0, "{}"},
      {"{\"a\":\"x", kParseUnclosedString, 2, "{}"},
      {"{\"a\":1", kParseUnclosed, 7, "{}"},
      {"[", kParseUnclosed, 2, "[]"},
      {" true", kParseBadValue, 0, "{}"},
      {"{}x", kParseBadValue, 0, "{}"},
      {"nul", kParseBadValue, 0, "{}"},
      {"\"abc", kParseBadValue, 0, "{}"},
      {"[1}", kParseBadValue, 1, "[]"},
      {"[0x1F]", kParseBadValue, 1, "[]"},
      {"[Infinity]", kParseBadValue, 1, "[]"},
      {"[1..2]", kParseBadValue, 1, "[]"},
      {"[1e5e]", kParseBadValue, 1, "[]"},
      {"[1 2]", kParseBadValue, 1, "[]"},      // an unquoted token with inner blanks is refused, not cut to 1
      {"{a b:1}", kParseBadValue, 1, "{}"},    // so is an unquoted key
      {"{\"a\":1 2}", kParseBadValue, 5, "{}"},
      {"[\"a\" \"b\"]", kParseBadValue, 1, "[]"},
      {"[1{}]", kParseBadValue, 1, "[]"},
      {"{\"a\":1{}}", kParseBadValue, 5, "{}"},
      {"{{}}", kParseBadStructure, 1, "{}"},
      {"[\"abc]", kParseUnclosedString, 1, "[]"},
      {"[\\u", kParseBadValue, 1, "[]"},       // the escape's skip stops at the end of the text
      {"[\"\\u", kParseUnclosedString, 1, "[]"},
      {"{\"a\":\"\\", kParseUnclosedString, 2, "{}"},
  };
  RunCases(cases, std::size(cases));
}

TEST_F(JsonParserTest, NoInputAndTheTerminator) {
  Tree tree;
  int32_t position = -1;
  EXPECT_EQ(ParseJson(tree.root(), std::u16string_view(), 1, &position), kParseNoInput);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(ParseJson(nullptr, u"{}", 1, &position), kParseNoInput);
  EXPECT_EQ(ParseJson(tree.root(), std::u16string_view(u"\0", 1), 1, &position), kParseOk);
  // The text ends at its first zero character.
  EXPECT_EQ(ParseJson(tree.root(), std::u16string_view(u"[1]\0garbage", 11), 1, &position), kParseOk);
  EXPECT_EQ(tree.Write(), "[1]");
}

TEST_F(JsonParserTest, FailureClearsTheTarget) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"keep\":1}"), kParseOk);
  EXPECT_EQ(tree.Parse("{\"a\":[1,2,{\"b\":1"), kParseUnclosed);
  EXPECT_EQ(NodeType(tree.root()), JsonType::Object);
  EXPECT_EQ(ChildCount(tree.root()), 0);
}

TEST_F(JsonParserTest, StringsDecodeTheirEscapes) {
  struct Case {
    std::string token;
    std::u16string decoded;
    int32_t options = kDecodeUnicodeEscapes;
  } cases[] = {
      {"\"a\\nb\"", u"a\r\nb"},
      {"\"\\r\\n\"", u"\r\n"},
      {"\"\\nb\"", u"\r\nb"},
      {"\"\\u4e2d\"", u"\u4e2d"},
      {"\"\\uD83D\\uDE00\"", u"\U0001F600"},
      {"\"\\uD83D\"", u"\xD83D"},
      {"\"a\\u0000b\"", u"ab"},
      {"\"\\u4e2d\"", u"\\u4e2d", 0},
      {"\"\\x\"", u"\\x"},
      {"\"\\/\\\\\\\"\\b\\f\\t\"", u"/\\\"\b\f\t"},
      {"\"\\u\"", u"\\u"},
      {"\"\\u12\"", u"\\u12"},
      {"'it\\'s'", u"it\\'s"},
  };
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_EQ(tree.Parse(c.token, c.options), kParseOk) << c.token;
    EXPECT_EQ(NodeType(tree.root()), JsonType::String) << c.token;
    EXPECT_EQ(StringValue(tree.root()), c.decoded) << c.token;
  }
}

TEST_F(JsonParserTest, UnescapeText) {
  struct Case {
    std::u16string text;
    std::u16string decoded;
    bool decodeUnicode = true;
  } cases[] = {
      {u"\\n", u"\n"},            // first: LF alone
      {u"a\\nb", u"a\r\nb"},
      {u"\\r\\n", u"\r\n"},       // after a CR: LF alone
      {u"\\\\n", u"\\n"},         // an escaped backslash, then a plain n
      {u"\\u", u"\\u"},
      {u"\\u12", u"\\u12"},
      {u"\\u0041", u"A"},
      {u"\\u00zz", u""},          // both pairs read as 0: removed
      {u"\\u4Z00", u"\u0400"},    // a pair reads its leading hex digits
      {u"\\uzz41", u"A"},
      {u"\\u0041", u"\\u0041", false},
      {u"\\'\\q", u"\\'\\q"},
      {u"end\\", u"end\\"},
      {u"\\u0000\\n", u"\n"},     // removed escape: the search goes on at the same place
  };
  for (const Case& c : cases) {
    std::u16string buffer = c.text;
    buffer.push_back(0);
    std::size_t length = UnescapeText(buffer.data(), c.text.size(), c.decodeUnicode);
    EXPECT_EQ(std::u16string_view(buffer.data(), length), c.decoded) << test::Narrow(c.text);
    EXPECT_EQ(buffer[length], 0);
  }
}

TEST_F(JsonParserTest, EscapesBetweenRunsOfEveryLength) {
  // Runs of plain units of every length from 0 to 20 between escapes, decoded in place (UnescapeText) and from the
  // document into a key and a String: each run is moved whole, so a run's length decides how it is moved.
  struct Escape {
    std::u16string written;
    std::u16string decoded;
  } const escapes[] = {{u"\\\"", u"\""}, {u"\\\\", u"\\"}, {u"\\t", u"\t"}, {u"\\u4e2d", u"\u4e2d"},
                       {u"\\n", u"\r\n"}, {u"\\q", u"\\q"}};
  for (std::size_t run = 0; run <= 20; ++run) {
    for (std::size_t first = 0; first < std::size(escapes); ++first) {
      // A plain unit first: an "\n" first in the text reads differently in a String than in place or in a key.
      std::u16string written = u"x";
      std::u16string decoded = u"x";
      for (std::size_t k = 0; k < 4; ++k) {
        // Plain units (ASCII, and a CJK one) that differ from run to run, so that a misplaced one shows.
        for (std::size_t j = 0; j < run; ++j) {
          char16_t unit = (j + k) % 7 == 3 ? u'\u4e2d' : static_cast<char16_t>(u'a' + (j * 3 + k) % 26);
          written += unit;
          decoded += unit;
        }
        const Escape& escape = escapes[(first + k) % std::size(escapes)];
        written += escape.written;
        decoded += escape.decoded;
      }
      std::string trace = "run " + std::to_string(run) + ": " + test::Narrow(written);
      std::u16string inPlace = written;
      std::size_t length = UnescapeText(inPlace.data(), inPlace.size(), true);
      EXPECT_EQ(inPlace.substr(0, length), decoded) << trace;
      Tree tree;
      std::u16string document = u"{\"" + written + u"\":\"" + written + u"\"}";
      ASSERT_EQ(ParseJson(tree.root(), document, kDecodeUnicodeEscapes, nullptr), kParseOk) << trace;
      EXPECT_EQ(KeyAt(tree.root(), 0), decoded) << trace;
      EXPECT_EQ(StringValue(ItemAt(tree.root(), 0)), decoded) << trace;
    }
  }
}

TEST_F(JsonParserTest, TokensOfEveryLengthInBothMemories) {
  // Keys, Strings and number texts of every length up to past the largest pooled block: inside the node, in a small
  // block, in a large one; each read back whole.
  using Memory = detail::ParseMethod::Memory;
  for (Memory memory : {Memory::Pools, Memory::Arena}) {
    for (std::size_t n = 1; n <= 600; n += (n < 40 ? 1 : 37)) {
      std::string text(n, 'k');
      std::string digits(n, '7');
      std::string json = "{\"" + text + "\":[\"" + text + "\"," + digits + "]}";
      Tree tree;
      std::u16string wide = Wide(json);
      detail::ParseMethod method;
      method.memory = memory;
      ASSERT_EQ(detail::ParseJsonWith(tree.root(), wide, kDecodeUnicodeEscapes, nullptr, method), kParseOk) << n;
      EXPECT_EQ(tree.Write(), json) << n;
    }
  }
}

TEST_F(JsonParserTest, RealsAreCorrectlyRounded) {
  // The nearest double, ties to even, on every build: the first ten are values that a conversion through the C
  // runtime of the 32-bit build rounded to the neighbouring double; then the edges of the range, ties, and more
  // significant digits than a 64-bit integer holds. The expected bits are the exact decimal rounded.
  struct Case {
    const char* token;
    double value;
  } cases[] = {
      {"660898e20", 0x1.b55879e54983dp+85},
      {"538153e22", 0x1.1637f4ddd6343p+92},
      {"422563e22", 0x1.b4eb7ea9cab85p+91},
      {"2866503070716365e21", 0x1.1408c1a850261p+121},
      {"30283593240e19", 0x1.e942018b5e6bfp+97},
      {"11009686e22", 0x1.63bdfcf3caa7bp+96},
      {"974756e21", 0x1.93264e52326e3p+89},
      {"748069550744424e9", 0x1.3cd1dcfb3f6abp+79},
      {"555538737282e17", 0x1.67022cb29c27dp+95},
      {"19538717864e22", 0x1.344440c399223p+107},
      {"2.2250738585072013e-308", 0x1.0000000000000p-1022},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", 0.0},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      {"1.7976931348623158e308", 0x1.fffffffffffffp+1023},
      {"1e309", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"9007199254740993.0", 0x1.0000000000000p+53},
      {"9007199254740995.0", 0x1.0000000000002p+53},
      {"1e23", 0x1.52d02c7e14af6p+76},
      {"0.1", 0x1.999999999999ap-4},
      {"-65.613616999999977", -0x1.06745803cd140p+6},
      {"43.420273000000009", 0x1.5b5cb81733228p+5},
      {"123456789012345678901234567890.0", 0x1.8ee90ff6c373ep+96},
      {"0.000000000000000000000000000001234567890123456789012345", 0x1.90a3e33c69ac3p-100},
      {"1e-7", 0x1.ad7f29abcaf48p-24},
      {"-0.0", -0.0},
  };
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_EQ(tree.Parse(std::string("[") + c.token + "]"), kParseOk) << c.token;
    JsonNode* item = ItemAt(tree.root(), 0);
    ASSERT_EQ(NodeType(item), JsonType::Real) << c.token;
    uint64_t got;
    uint64_t want;
    double read = ReadReal(item);
    std::memcpy(&got, &read, sizeof got);
    std::memcpy(&want, &c.value, sizeof want);
    EXPECT_EQ(got, want) << c.token;
  }
}

TEST_F(JsonParserTest, ParsedRealsReadAsTheirTextEverywhere) {
  // A parsed Real keeps its text and is read from it: every reader, a copy and a later edit see the double the text
  // reads as, in the pools and in an arena.
  struct Case {
    const char* token;
    double value;
    bool boolean;
    int64_t integer;
  } const cases[] = {
      {"0.5", 0.5, true, 0},
      {"-2.75", -2.75, true, -2},
      {"0.00000001", 1e-8, false, 0},
      {"-65.613616999999977", -65.613616999999977, true, -65},
      {"1.7976931348623157e308", 1.7976931348623157e308, true, INT64_MIN},
      {"4503599627370497.5", 4503599627370497.5, true, 4503599627370498},  // the double ties to even
      {"1e999", HUGE_VAL, true, INT64_MIN},
      {"123456789012345678901.5e-3", 123456789012345678.9015, true, 123456789012345680},
  };
  using Memory = detail::ParseMethod::Memory;
  for (Memory memory : {Memory::Pools, Memory::Arena}) {
    for (const Case& c : cases) {
      Tree tree;
      std::u16string text = Wide(std::string("[") + c.token + "]");
      detail::ParseMethod method;
      method.memory = memory;
      ASSERT_EQ(detail::ParseJsonWith(tree.root(), text, kDecodeUnicodeEscapes, nullptr, method), kParseOk);
      JsonNode* item = ItemAt(tree.root(), 0);
      ASSERT_EQ(NodeType(item), JsonType::Real) << c.token;
      EXPECT_EQ(ReadReal(item), c.value) << c.token;
      EXPECT_EQ(ReadBool(item), c.boolean) << c.token;
      EXPECT_EQ(ReadInt64(item), c.integer) << c.token;
      EXPECT_EQ(ReadInt32(item), static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(c.integer))))
          << c.token;
      EXPECT_EQ(tree.Write(), std::string("[") + c.token + "]");
      JsonNode* copy = CopyNode(item);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(ReadReal(copy), c.value) << c.token;
      FreeNode(copy);
      ASSERT_TRUE(SetReal(item, 2.5));
      EXPECT_EQ(ReadReal(item), 2.5) << c.token;
      EXPECT_EQ(NumberText(item), "2.5") << c.token;
    }
  }
}

TEST_F(JsonParserTest, NumbersKeepTheirTextAndValue) {
  struct Case {
    std::string token;
    JsonType type;
    double real;
    int64_t integer;
  } cases[] = {
      {"-5", JsonType::Integer, 0, -5},
      {"+5", JsonType::Integer, 0, 5},
      {"007", JsonType::Integer, 0, 7},
      {"-", JsonType::Integer, 0, 0},
      {"1.5", JsonType::Real, 1.5, 0},
      {".5", JsonType::Real, 0.5, 0},
      {"1e5", JsonType::Real, 1e5, 0},
      {"1E+5", JsonType::Real, 1e5, 0},
      {"1-2", JsonType::Real, 1, 0},
      {"9223372036854775807", JsonType::Integer, 0, INT64_MAX},
      {"9223372036854775808", JsonType::Integer, 0, INT64_MAX},   // saturated, never wrapped
      {"-9223372036854775808", JsonType::Integer, 0, INT64_MIN},
      {"-9223372036854775809", JsonType::Integer, 0, INT64_MIN},
  };
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_EQ(tree.Parse("[" + c.token + "]"), kParseOk) << c.token;
    JsonNode* item = ItemAt(tree.root(), 0);
    EXPECT_EQ(NodeType(item), c.type) << c.token;
    EXPECT_EQ(NumberText(item), c.token);
    if (c.type == JsonType::Real) {
      EXPECT_EQ(ReadReal(item), c.real) << c.token;
    } else {
      EXPECT_EQ(item->value.integer, c.integer) << c.token;
    }
  }
}

TEST_F(JsonParserTest, DeepNestingGrowsTheStack) {
  std::string text = std::string(5000, '[') + std::string(5000, ']');
  Tree tree;
  ASSERT_EQ(tree.Parse(text), kParseOk);
  EXPECT_EQ(tree.Write(), text);
}

TEST_F(JsonParserTest, LongScalarIsReadOnce) {
  // A 1 MB string as the whole text: read once (it used to be re-read at every character).
  std::string text = "\"" + std::string(1 << 20, 'x') + "\"";
  Tree tree;
  ASSERT_EQ(tree.Parse(text), kParseOk);
  EXPECT_EQ(StringValue(tree.root()).size(), std::size_t{1} << 20);
}

TEST_F(JsonParserTest, AllocationFailuresGiveNoMemoryAndLeakNothing) {
  const std::string text =
      "{\"a\":[1,2.5,\"s\\n\",{\"b\":null,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8}],"
      "\"long number\":12345678901234567890,\"t\":true,\"\\u4e2d\":[[[]]]}";
  Tree reference;
  ASSERT_EQ(reference.Parse(text), kParseOk);
  for (int64_t failAt = 1;; ++failAt) {
    Tree tree;
    platform::ArmAllocationFailure(failAt);
    int32_t position = 0;
    int32_t code = tree.Parse(text, kDecodeUnicodeEscapes, &position);
    bool fired = platform::AllocationFailureFired();
    platform::DisarmAllocationFailure();
    if (!fired) {
      EXPECT_EQ(code, kParseOk);
      EXPECT_EQ(tree.Write(), reference.Write());
      break;
    }
    EXPECT_EQ(code, kParseNoMemory) << "failing at allocation " << failAt;
    EXPECT_EQ(ChildCount(tree.root()), 0);
  }
}

}  // namespace
}  // namespace xt::json
