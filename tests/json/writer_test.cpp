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
  EXPECT_TRUE(std::isinf(ItemAt(parsed.root(), 0)->value.real));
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
