// JsonPath: splitting, and the finding and creating lookups, with the examples they are known by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_path.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Tree;
using test::Wide;

// Checks path handling in two layers: the splitter on its own, flattened to strings by a helper,
// then the lookups that follow or build a tree from the same paths. Cases sit in tables of path
// and expected result, and a failed row prints its path. The creating lookup is judged by the
// whole tree written afterwards, so a stray node or a lost value shows up as well as a wrong
// return.
class JsonPathTest : public JsonTest {};

// Segments written as "k:name" and "i:index".
std::vector<std::string> Split(std::u16string_view path) {
  PathSplitter splitter(path, JsonHeap::Module());
  std::vector<std::string> out;
  PathSegment segment;
  while (splitter.Next(&segment)) {
    // The prefix keeps a key that looks like a number apart from an index: "a[0" ends in the key
    // "k:0", "a[0]" in the index "i:0".
    if (segment.kind == PathSegment::kKey) out.push_back("k:" + test::Narrow(segment.key));
    else out.push_back("i:" + std::to_string(segment.index));
  }
  return out;
}

TEST_F(JsonPathTest, Splitting) {
  struct Case {
    std::u16string path;
    std::vector<std::string> segments;
  } cases[] = {
      {u"a.b[2].c", {"k:a", "k:b", "i:2", "k:c"}},
      {u"a[0]b", {"k:a", "i:0", "k:b"}},
      {u"[0][1]", {"i:0", "i:1"}},
      {u".a..b.", {"k:a", "k:b"}},
      {u"x\\.y", {"k:x.y"}},
      {u"a\\[0\\]", {"k:a[0]"}},
      {u"a\\\\.b", {"k:a\\", "k:b"}},
      {u"a\\b", {"k:a\\b"}},
      {u"a\\", {"k:a\\"}},
      {u"list[]", {"k:list", "i:-1"}},
      {u"a[0", {"k:a", "k:0"}},
      {u"a]b", {"k:b"}},
      {u"a[x]", {"k:a", "i:0"}},
      {u"a[-3]", {"k:a", "i:-3"}},
      {u"a[1]]", {"k:a", "i:1", "i:1"}},
      {u"a[12abc]", {"k:a", "i:12"}},
      {u"", {}},
      {u"...", {}},
      {u"a\0b", {"k:a"}},
      {u"\u4e2d[1]", {"k:?", "i:1"}},
      // StrToIntW keeps the low 32 bits: 99999999999 reads as 1215752191.
      {u"a[99999999999]", {"k:a", "i:1215752191"}},
      // A long path reads its long index text in place.
      {u"a[" + std::u16string(70, u'0') + u"7]", {"k:a", "i:7"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.path), c.segments) << test::Narrow(c.path);
}

TEST_F(JsonPathTest, SplittingLeavesTheCallersTextAlone) {
  std::u16string path = u"x\\.y.z";
  std::u16string copy = path;
  // Removing the backslash makes the key shorter than its source, so unescaping must happen in a
  // copy; done in place it would alter the caller's path.
  EXPECT_EQ(Split(path), (std::vector<std::string>{"k:x.y", "k:z"}));
  EXPECT_EQ(path, copy);
}

TEST_F(JsonPathTest, FindNode) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"p\":1,\"q\":{\"r\":[10,20,{\"s\":\"t\"}]},\"x.y\":2}"), kParseOk);
  // An index also picks an object's member by position: "[1]" gives q, and "q[0][0]" goes through
  // r to 10. An unescaped "x.y" asks for y inside x and finds nothing.
  struct Case {
    std::u16string path;
    std::string written;  // the node found, written; "-" for none
  } cases[] = {
      {u"", "{\"p\":1,\"q\":{\"r\":[10,20,{\"s\":\"t\"}]},\"x.y\":2}"},
      {u"p", "1"},
      {u"[1]", "{\"r\":[10,20,{\"s\":\"t\"}]}"},
      {u"q.r[1]", "20"},
      {u"q.r[2].s", "\"t\""},
      {u"q.r.[2]s", "\"t\""},
      {u"q[0][0]", "10"},
      {u"x\\.y", "2"},
      {u"x.y", "-"},
      {u"q.r[3]", "-"},
      {u"q.r[-1]", "-"},
      {u"q.r[]", "-"},
      {u"p.z", "-"},
      {u"p[0]", "-"},
      {u"missing", "-"},
  };
  for (const Case& c : cases) {
    JsonNode* node = FindNode(tree.root(), c.path);
    // No JSON text is a lone "-", so the marker cannot be mistaken for a node that was found.
    std::string written = node ? test::Narrow(WriteJson(node, false, true, 0).view()) : "-";
    EXPECT_EQ(written, c.written) << test::Narrow(c.path);
  }
  EXPECT_EQ(FindNode(nullptr, u"a"), nullptr);
}

TEST_F(JsonPathTest, FindOrCreateNode) {
  // Creating replaces a value of the wrong kind: with "a.b" the 5 under a gives way to an object.
  // An index turns even an object into an array, so "[1]" drops p and q, where the finding lookup
  // would have returned q.
  struct Case {
    const char* before;
    std::u16string path;
    const char* after;
  } cases[] = {
      {"{\"a\":5}", u"a.b", "{\"a\":{\"b\":null}}"},
      {"{}", u"a[2]", "{\"a\":[null,null,null]}"},
      {"{\"a\":[1,2]}", u"a.x", "{\"a\":{\"x\":null}}"},
      {"{\"list\":[1]}", u"list[]", "{\"list\":[1,null]}"},
      {"{\"a\":7}", u"", "{\"a\":7}"},
      {"[1,2]", u"a", "{\"a\":null}"},
      {"{\"a\":{\"b\":1}}", u"a.b", "{\"a\":{\"b\":1}}"},
      {"{\"p\":1,\"q\":2}", u"[1]", "[null,null]"},
      {"{}", u"[]", "[null]"},
  };
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_EQ(tree.Parse(c.before), kParseOk);
    EXPECT_NE(FindOrCreateNode(tree.root(), c.path), nullptr) << test::Narrow(c.path);
    EXPECT_EQ(tree.Write(), c.after) << test::Narrow(c.path);
  }
}

TEST_F(JsonPathTest, CreatingTheCatalogueArray) {
  Tree tree;
  ASSERT_NE(FindOrCreateNode(tree.root(), u"API[0]"), nullptr);
  // The second call must extend the array made by the first, not start a new one.
  ASSERT_NE(FindOrCreateNode(tree.root(), u"API[1]"), nullptr);
  EXPECT_EQ(tree.Write(), "{\"API\":[null,null]}");
}

TEST_F(JsonPathTest, HugePaddingIsRefusedBeforeAnythingIsCreated) {
  // The third path has its large index in the middle, so x must not be made before the index
  // behind it is checked.
  for (std::u16string path : {u"a[99999999999]", u"a.b[2147483647]", u"x[16777300].y", u"[16777216]"}) {
    Tree tree;
    ASSERT_EQ(tree.Parse("{\"k\":1}"), kParseOk);
    EXPECT_EQ(FindOrCreateNode(tree.root(), path), nullptr) << test::Narrow(path);
    EXPECT_EQ(tree.Write(), "{\"k\":1}") << test::Narrow(path);
  }
}

TEST_F(JsonPathTest, PathExists) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"a\":[1],\"o\":{\"m\":1},\"e\":[]}"), kParseOk);
  // Paths without segments, "" and "..", do not exist here, although the finding lookup returns
  // the root for "".
  struct Case {
    std::u16string path;
    bool exists;
  } cases[] = {
      {u"", false}, {u"..", false}, {u"a", true}, {u"a[0]", true}, {u"o[0]", true},
      {u"e[0]", false}, {u"a[1]", false}, {u"o.m", true}, {u"o.n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathExists(tree.root(), c.path), c.exists) << test::Narrow(c.path);
}

}  // namespace
}  // namespace xt::json
