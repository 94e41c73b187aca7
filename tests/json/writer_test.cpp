// WriteJson: compact and pretty layout, escapes, verbatim number texts, and failures that never give partial text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_writer.h"
#include "platform/fault_injection.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Tree;

class JsonWriterTest : public JsonTest {};

TEST_F(JsonWriterTest, Layouts) {
  struct Case {
    const char* text;
    const char* compact;
    const char* pretty;
  } cases[] = {
      {"{\"a\":1,\"b\":{\"c\":[1,2]}}", "{\"a\":1,\"b\":{\"c\":[1,2]}}",
       "{\r\n\t\"a\":1,\r\n\t\"b\":{\r\n\t\t\"c\":[1,2]\r\n\t}\r\n}"},
      {"{}", "{}", "{\r\n}"},
      {"{\"e\":{}}", "{\"e\":{}}", "{\r\n\t\"e\":{\r\n\t}\r\n}"},
      {"[{\"a\":1}]", "[{\"a\":1}]", "[{\r\n\t\t\"a\":1\r\n\t}]"},
      {"[[1,[]],{}]", "[[1,[]],{}]", "[[1,[]],{\r\n\t}]"},
      {"[1.50,+5,007,1E+5]", "[1.50,+5,007,1E+5]", "[1.50,+5,007,1E+5]"},
      // Number texts of eleven to twenty characters (packed four bits to a character), every character among them.
      {"[-12345.678e+90,1234567890E-1,-0.00000000001,12345678901234567890,-9.87654321e-123]",
       "[-12345.678e+90,1234567890E-1,-0.00000000001,12345678901234567890,-9.87654321e-123]",
       "[-12345.678e+90,1234567890E-1,-0.00000000001,12345678901234567890,-9.87654321e-123]"},
      // Seventeen to nineteen characters: every character among the ones after the sixteenth.
      {"[123456789012345.6,1234567890123456.5,12345678901234.5E-7,1234567890123.45e+6,-1234567890123456.5]",
       "[123456789012345.6,1234567890123456.5,12345678901234.5E-7,1234567890123.45e+6,-1234567890123456.5]",
       "[123456789012345.6,1234567890123456.5,12345678901234.5E-7,1234567890123.45e+6,-1234567890123456.5]"},
      {"\"x\"", "\"x\"", "\"x\""},
  };
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_EQ(tree.Parse(c.text), kParseOk) << c.text;
    EXPECT_EQ(tree.Write(false), c.compact) << c.text;
    EXPECT_EQ(tree.Write(true), c.pretty) << c.text;
  }
}

TEST_F(JsonWriterTest, EscapesDifferForKeysAndValues) {
  Tree tree;
  ASSERT_TRUE(PutMember(tree.root(), u"k/\"\\", NewStringNode(JsonHeap::Module(), u"\"\\/\n\r\t\b\f\x01\u4e2d")));
  EXPECT_EQ(tree.Write(), "{\"k\\/\\\"\\\\\":\"\\\"\\\\/\\n\\r\\t\\b\\f\x01?\"}");
  EXPECT_EQ(tree.Write(false, false), "{\"k/\"\\\":\"\"\\/\n\r\t\b\f\x01?\"}");
  EXPECT_EQ(WriteJson(tree.root(), false, true, 0).view(),
            u"{\"k\\/\\\"\\\\\":\"\\\"\\\\/\\n\\r\\t\\b\\f\x01\u4e2d\"}");
}

// What the writer must give for a key or a String: a double quote, each character escaped as the table says (a key
// also escapes "/"), a double quote.
std::u16string ExpectedQuoted(std::u16string_view text, bool isKey, bool escape) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    const char16_t* escaped = nullptr;
    if (escape) {
      switch (c) {
        case u'\\': escaped = u"\\\\"; break;
        case u'"': escaped = u"\\\""; break;
        case 8: escaped = u"\\b"; break;
        case 9: escaped = u"\\t"; break;
        case 10: escaped = u"\\n"; break;
        case 12: escaped = u"\\f"; break;
        case 13: escaped = u"\\r"; break;
        case u'/': escaped = isKey ? u"\\/" : nullptr; break;
        default: break;
      }
    }
    if (escaped != nullptr) out += escaped;
    else out += c;
  }
  return out + u"\"";
}

TEST_F(JsonWriterTest, TextsOfEveryMixAndLength) {
  // Keys and Strings drawn from the characters that matter to the writer, of lengths across the eight-unit steps
  // of the bulk copy: the UTF-16 output is the table's, and the code page 936 output is that text converted.
  static const char16_t kUnits[] = u"aZ09 \"\\/\b\t\n\f\r\x01\x1f\x7f\x80\u00e9\u4e2d\u3000\xd83d\xde00\xdc00\xffff";
  constexpr std::size_t kCount = sizeof kUnits / sizeof kUnits[0] - 1;
  uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int round = 0; round < 600; ++round) {
    std::u16string key;
    std::u16string value;
    for (std::size_t k = 0, n = next() % 40; k < n; ++k) key += kUnits[next() % kCount];
    for (std::size_t k = 0, n = next() % 40; k < n; ++k) value += kUnits[(next() % 3 == 0) ? next() % kCount : next() % 4];
    if (key.empty()) key = u"k";
    Tree tree;
    ASSERT_TRUE(PutMember(tree.root(), key, NewStringNode(JsonHeap::Module(), value)));
    for (bool escape : {true, false}) {
      std::u16string expected = u"{" + ExpectedQuoted(key, true, escape) + u":" + ExpectedQuoted(value, false, escape) + u"}";
      EXPECT_EQ(WriteJson(tree.root(), false, escape, 0).view(), expected) << round;
      std::string gbk = test::Gbk(expected);
      xt::Text text = detail::WriteJsonGbk(tree.root(), false, escape, 0);
      EXPECT_EQ(std::string(text.view()), gbk) << round;
    }
  }
}

TEST_F(JsonWriterTest, ClearedAndAbsentNodes) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"i\":5,\"o\":{\"a\":1},\"s\":\"x\",\"b\":true}"), kParseOk);
  for (const char16_t* key : {u"i", u"o", u"s", u"b"}) ClearNode(GetMember(tree.root(), key));
  EXPECT_EQ(tree.Write(), "{\"i\":0,\"o\":{},\"s\":\"\",\"b\":false}");
  WrittenText absent = WriteJson(nullptr, false, true, 0);
  EXPECT_TRUE(absent.view().empty());
  EXPECT_FALSE(absent.failed());
}

TEST_F(JsonWriterTest, NonFiniteRealsAreWrittenAsNull) {
  Tree tree;
  ASSERT_TRUE(MakeArray(tree.root()));
  for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    ASSERT_TRUE(AppendItem(tree.root(), NewRealNode(JsonHeap::Module(), value)));
  }
  EXPECT_EQ(NumberText(ItemAt(tree.root(), 0)), "nan");
  EXPECT_EQ(NumberText(ItemAt(tree.root(), 1)), "inf");
  EXPECT_EQ(NumberText(ItemAt(tree.root(), 2)), "-inf");
  EXPECT_EQ(tree.Write(), "[null,null,null]");
  // A parsed number whose value overflows keeps its own text, which is valid JSON.
  Tree parsed;
  ASSERT_EQ(parsed.Parse("[1e999]"), kParseOk);
  EXPECT_TRUE(std::isinf(ReadReal(ItemAt(parsed.root(), 0))));
  EXPECT_EQ(parsed.Write(), "[1e999]");
}

TEST_F(JsonWriterTest, FailedGrowthGivesTheEmptyTextNotAPartialOne) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"a\":[\"0123456789\",\"0123456789\",\"0123456789\"],\"b\":{\"c\":true}}"), kParseOk);
  std::string full = tree.Write();
  for (int64_t failAt = 1;; ++failAt) {
    platform::ArmAllocationFailure(failAt);
    WrittenText text = WriteJson(tree.root(), true, true, 4);  // a small first buffer, so it must grow
    bool fired = platform::AllocationFailureFired();
    platform::DisarmAllocationFailure();
    if (!fired) {
      EXPECT_FALSE(text.failed());
      break;
    }
    EXPECT_TRUE(text.failed()) << failAt;
    EXPECT_TRUE(text.view().empty()) << failAt;
  }
}

}  // namespace
}  // namespace xt::json
