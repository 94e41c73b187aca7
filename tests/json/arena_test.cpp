// Trees parsed into an arena: freed whole when nothing changed them, freed node by node after an edit, and the same
// to every reader as a tree built from the pools, whatever is done to them after the parse.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "json/json_heap.h"
#include "json/json_parser.h"
#include "platform/fault_injection.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Wide;

class JsonArenaTest : public JsonTest {};

// A document long enough to be parsed into an arena: members of every type, nested containers, long and short
// strings and keys, an Object past the linear size, numbers written as they are made from their values.
std::string MixedText(int records) {
  std::string text = "{\"title\":\"records of a test, long enough to be kept outside its node\",\"records\":[";
  for (int k = 0; k < records; ++k) {
    if (k) text += ",";
    std::string n = std::to_string(k);
    text += "{\"id\":" + n + ",\"name\":\"name number " + n + "\",\"ok\":" + (k % 2 ? "true" : "false") +
            ",\"score\":" + n + ".5,\"tags\":[\"a\",\"bb\",\"a tag that is longer\"],\"none\":null,\"nested\":{\"k1\":1,"
            "\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k10\":[[],{}]}}";
  }
  return text + "],\"count\":" + std::to_string(records) + "}";
}

TEST_F(JsonArenaTest, AParsedTreeGoesBackWholeAndItsMemoryServesTheNextParse) {
  JsonHeap* heap = JsonHeap::Create();
  ASSERT_NE(heap, nullptr);
  std::u16string text = Wide(MixedText(200));
  std::size_t slabs = 0;
  for (int round = 0; round < 50; ++round) {
    JsonNode* root = NewObjectNode(heap);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(ParseJson(root, text, kDecodeUnicodeEscapes, nullptr), kParseOk);
    EXPECT_EQ(ChildCount(GetMember(root, u"records")), 200);
    EXPECT_GT(heap->LiveBytes(), text.size()) << "the tree's bytes count while it lives";
    FreeNode(root);
    EXPECT_EQ(heap->LiveBlocks(), 0u);
    EXPECT_EQ(heap->LiveBytes(), 0u);
    if (round == 0) slabs = heap->SlabBytes();
    EXPECT_EQ(heap->SlabBytes(), slabs) << "round " << round << " took memory the first round gave back";
  }
}

TEST_F(JsonArenaTest, TreesWithoutContainersLeaveNoArenaBehind) {
  // A text of blanks, a bare scalar, an empty root container: nothing is built from the arena, which goes at once.
  std::string blanks(400, ' ');
  for (std::string text : {blanks, "\"" + std::string(400, 's') + "\"", "{}" + blanks, "[]" + blanks, "1" + blanks,
                           "{\"a\":1}x" + blanks}) {
    JsonHeap* heap = JsonHeap::Module();
    std::size_t before = heap->LiveBlocks();
    JsonNode* root = NewObjectNode(heap);
    std::u16string wide = Wide(text);
    ParseJson(root, wide, kDecodeUnicodeEscapes, nullptr);
    EXPECT_LE(heap->LiveBlocks(), before + 2) << text.substr(0, 20);  // the root and a string's block at most
    FreeNode(root);
    EXPECT_EQ(heap->LiveBlocks(), before) << text.substr(0, 20);
  }
}

// An edit applied to a parsed document and to a copy of it built from the pools must give the same text, and
// freeing both afterwards must give back every block (the fixture checks).
struct Edit {
  const char* what;
  std::function<void(JsonDocument&)> apply;
};

TEST_F(JsonArenaTest, EditsAfterTheParseReadAsOnATreeOfThePools) {
  const std::string text = MixedText(40);
  const std::string other = MixedText(12);
  const Edit edits[] = {
      {"a long string over a parsed one", [](JsonDocument& d) { d.SetTextAt("title", std::string(300, 't')); }},
      {"a long number text", [](JsonDocument& d) { d.SetRealAt("records[3].score", 1.0 / 3.0); }},
      {"members past the table's room",
       [](JsonDocument& d) {
         for (int k = 0; k < 50; ++k) d.SetInt64At("records[0].new" + std::to_string(k), k);
       }},
      {"items past the list's room",
       [](JsonDocument& d) {
         for (int k = 0; k < 50; ++k) d.AppendNewAt("records[1].tags", JsonType::Object);
       }},
      {"a member inserted first", [](JsonDocument& d) { d.InsertMemberAt("records[2].nested", 0, "first"); }},
      {"members and items removed",
       [](JsonDocument& d) {
         d.RemoveMemberAt("records[4]", "nested");
         d.RemoveItemAt("records", 5);
         d.RemoveItemAt("records[6].tags", 0);
       }},
      {"a container cleared", [](JsonDocument& d) { d.ClearAt("records[7]"); }},
      {"an item turned into a scalar", [](JsonDocument& d) { d.SetNullAt("records[8]"); }},
      {"a long text parsed into a member (an arena inside the tree)",
       [&other](JsonDocument& d) { d.ParseIntoAt("records[9].nested.k1", other); }},
      {"a long text parsed over an inner container",
       [&other](JsonDocument& d) { d.ParseIntoAt("records[10]", other); }},
      {"a parsed text merged in, missing members added",
       [&other](JsonDocument& d) { d.MergeTextAt("records[11]", other, kDecodeUnicodeEscapes, true); }},
      {"a parsed text put in a scalar's place", [&other](JsonDocument& d) { d.MergeTextAt("count", other); }},
      {"a copy of another parsed document",
       [&other](JsonDocument& d) {
         JsonDocument source;
         source.Load(other);
         d.AssignAt("records[12]", source);
         d.AppendCopyAt("records", source);
         d.SetMemberCopyAt("records[13]", "copy", source);
       }},
      {"a copy of its own subtree", [](JsonDocument& d) { d.SetMemberCopyAt("records[14]", "self", d); }},
      {"members sorted", [](JsonDocument& d) { d.SortMembersAt("records[15].nested", true); }},
      {"paths made through parsed nodes", [](JsonDocument& d) { d.SetTextAt("records[16].tags[9].deep[2]", "x"); }},
      {"the root replaced by a scalar", [](JsonDocument& d) { d.SetTextAt("", "root"); }},
      {"the whole text parsed again", [&other](JsonDocument& d) { d.Parse(other); }},
  };
  for (const Edit& edit : edits) {
    JsonDocument parsed;
    ASSERT_TRUE(parsed.Load(text));
    JsonDocument pooled;  // the same tree, copied node by node into blocks of the pools
    pooled.Load();
    ASSERT_TRUE(pooled.AssignAt("", parsed));
    ASSERT_EQ(std::string(pooled.ToText().view()), text);
    edit.apply(parsed);
    edit.apply(pooled);
    EXPECT_EQ(std::string(parsed.ToText().view()), std::string(pooled.ToText().view())) << edit.what;
    JsonView clone = parsed.CloneAt("records");
    parsed.Close();  // the clone is the pools' and outlives the arena
    EXPECT_EQ(std::string(clone.ToText().view()), std::string(pooled.CloneAt("records").ToText().view())) << edit.what;
  }
}

TEST_F(JsonArenaTest, EveryFailingAllocationLeavesNothingBehind) {
  // The n-th allocation of a parse into an arena fails, for every n: the parse reports no memory and clears the
  // target, or completes; either way the heap ends holding what it held before.
  std::string text = MixedText(6);
  JsonHeap* heap = JsonHeap::Module();
  std::size_t before = heap->LiveBlocks();
  int64_t failed = 0;
  for (int64_t n = 1; n < 100000; ++n) {
    JsonDocument document;
    document.Load();
    platform::ArmAllocationFailure(n);
    int32_t code = 0;
    int32_t position = 0;
    bool loaded = document.Parse(text, kDecodeUnicodeEscapes, &code, &position);
    bool fired = platform::AllocationFailureFired();
    platform::DisarmAllocationFailure();
    if (!fired) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(std::string(document.ToText().view()), text);
      break;
    }
    ++failed;
    if (!loaded) {
      EXPECT_EQ(code, kParseNoMemory) << n;
      EXPECT_EQ(document.CountAt(""), 0) << n;
    }
    document.Close();
    EXPECT_EQ(heap->LiveBlocks(), before) << "after the failing allocation " << n;
  }
  EXPECT_GT(failed, 0);
}

TEST_F(JsonArenaTest, TreesKeptAliveHoldAboutWhatTheyUse) {
  // Many mid-sized documents kept at once: each takes small chunks of its own, so the slabs follow the trees' size.
  JsonHeap* heap = JsonHeap::Create();
  ASSERT_NE(heap, nullptr);
  std::u16string text = Wide(MixedText(2));
  std::vector<std::unique_ptr<test::Tree>> trees;
  for (int k = 0; k < 500; ++k) {
    trees.push_back(std::make_unique<test::Tree>(heap));
    ASSERT_EQ(ParseJson(trees.back()->root(), text, kDecodeUnicodeEscapes, nullptr), kParseOk);
  }
  EXPECT_LE(heap->SlabBytes(), 2 * heap->LiveBytes() + 17 * JsonHeap::kSlabBytes)
      << heap->LiveBytes() << " bytes live in " << heap->SlabBytes() << " bytes of slabs";
  trees.clear();
  EXPECT_EQ(heap->LiveBlocks(), 0u);
}

}  // namespace
}  // namespace xt::json
