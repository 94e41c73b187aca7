// Trees 100000 levels deep: parsed, written, copied, sorted, cleared and freed without recursion. On the test
// programs' main threads (8 MB on Linux, 2 MB under Windows) a recursive walk of this depth overflows the stack.
#include <gtest/gtest.h>

#include <string>

#include "json/json_document.h"
#include "json/json_node.h"
#include "json/json_writer.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Tree;

class JsonDeepTest : public JsonTest {};

constexpr int kDepth = 100000;

std::string DeepArrays() { return std::string(kDepth, '[') + std::string(kDepth, ']'); }

std::string DeepObjects() {
  std::string text;
  text.reserve(kDepth * 6 + 8);
  for (int k = 0; k < kDepth; ++k) text += "{\"a\":";
  text += "1";
  text.append(kDepth, '}');
  return text;
}

TEST_F(JsonDeepTest, ParseWriteCopyAndFree) {
  for (const std::string& text : {DeepArrays(), DeepObjects()}) {
    Tree tree;
    ASSERT_EQ(tree.Parse(text), kParseOk);
    EXPECT_EQ(tree.Write(), text);
    // Pretty writing of the arrays is the same text (arrays never break lines); the deep Objects are left out,
    // as their indentation alone would be 5·10^9 tabs.
    if (text[0] == '[') {
      EXPECT_EQ(tree.Write(true), text);
    }
    JsonNode* copy = CopyNode(tree.root());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(test::Narrow(WriteJson(copy, false, true, 0).view()), text);
    SortMembersByKey(copy, true, false);
    FreeNode(copy);
    ClearNode(tree.root());
    EXPECT_EQ(ChildCount(tree.root()), 0);
  }
}

TEST_F(JsonDeepTest, DocumentOperations) {
  JsonDocument document;
  std::string text = DeepObjects();
  ASSERT_TRUE(document.Load(text));
  EXPECT_EQ(document.ToText(), text);
  JsonDocument other;
  ASSERT_TRUE(other.Load());
  EXPECT_TRUE(other.AssignAt("x", document));
  EXPECT_TRUE(other.MergeTextAt("x", text));
  EXPECT_TRUE(other.MergeTextAt("y", text, 1, true));
  JsonView clone = document.CloneAt("a.a.a");
  EXPECT_TRUE(clone.HasRoot());
  document.Close();
  EXPECT_EQ(other.ToText("x"), text);
}

}  // namespace
}  // namespace xt::json
