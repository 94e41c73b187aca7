// Nodes, member tables and lists: hashes, member order, growth, copies, clearing and sorting.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json/container_storage.h"
#include "json/json_node.h"
#include "json/json_writer.h"
#include "platform/fault_injection.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Tree;
using test::Wide;

// Checks the node tree through its free functions: block sizes, key hashing, table growth,
// replacement, padding, copying, clearing, sorting and allocation failure. Most tests build a Tree
// by parsing or by PutMember, AppendItem and EnsureItem, change it, then compare it by position,
// by key lookup or as written text. Loose nodes mostly come from the shared JsonHeap::Module(),
// whose live block count shows what an operation released. A node belongs to the tree once
// PutMember or AppendItem has accepted it; until then the test must release it with FreeNode.
class JsonNodeTest : public JsonTest {};

TEST(JsonNodeSizes, ListAndTableBytesNeverWrap) {
  // A capacity whose block does not fit a size_t (a 32-bit one on i686) has no size: 0, never a wrapped small one.
  for (std::size_t capacity : {std::size_t{0}, std::size_t{8}, SIZE_MAX / 16 - 1, SIZE_MAX / 16, SIZE_MAX / 16 + 1,
                               SIZE_MAX / 8 - 1, SIZE_MAX / 8, SIZE_MAX / 4, SIZE_MAX / 2, SIZE_MAX}) {
    std::size_t list = detail::ListBytes(capacity);
    if (list != 0) {
      EXPECT_GE(list, sizeof(NodeList)) << capacity;
      // Dividing the size back, rather than multiplying the capacity, keeps the check itself from
      // wrapping: a wrapped size would give a quotient below the capacity.
      EXPECT_EQ((list - sizeof(NodeList)) / sizeof(JsonNode*), capacity) << capacity;
    }
    int32_t bits = detail::IndexBitsFor(capacity);
    std::size_t table = detail::TableBytes(capacity, bits);
    if (table != 0) {
      std::size_t slots = detail::IndexSlots(bits);
      // Up to 8 members a table may do without index slots, so nothing is asked of it; above that
      // there must be at least one slot for each entry.
      EXPECT_GE(slots, capacity <= 8 ? 0 : capacity) << capacity;
      EXPECT_EQ(table, sizeof(MemberTable) + capacity * sizeof(MemberEntry) + slots * sizeof(IndexSlot)) << capacity;
      // The sum above is computed in size_t too, so a wrapped size could still equal it. This
      // bound catches a total that wrapped below the bytes of its own entries.
      EXPECT_GE(table, capacity * sizeof(MemberEntry)) << capacity;
    }
  }
  // This many pointers leave fewer bytes below SIZE_MAX than one pointer takes, so the list's
  // header no longer fits and the size must be refused.
  EXPECT_EQ(detail::ListBytes(SIZE_MAX / sizeof(JsonNode*)), 0u);
  EXPECT_EQ(detail::TableBytes(SIZE_MAX / sizeof(MemberEntry), 0), 0u);
}

// The expected values follow from weighting the bytes of the key, low byte of each unit first, by
// rising powers of 31. For "ab" the bytes are 97, 0, 98, 0, which gives 97 + 98 * 961 = 94275.
TEST_F(JsonNodeTest, KeyHashAsSpecified) {
  struct Case {
    std::u16string key;
    uint32_t hash;
  } cases[] = {
      {u"", 0},
      {u"a", 97},
      {u"ab", 94275},
      // one unit above 0xFF: its high byte counts at 31^1
      {u"\u4e2d", 0x2d + 0x4e * 31},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(KeyHash(c.key)), c.hash) << test::Narrow(c.key);
  // The key a falls into bucket 9 of 11.
  EXPECT_EQ((static_cast<uint32_t>(KeyHash(u"a")) & 0x7FFFFFFF) % 11, 9u);
}

TEST_F(JsonNodeTest, NinthKeyGrowsTheTableAndKeepsTheOrder) {
  Tree tree;
  std::vector<std::u16string> keys;
  for (int k = 0; k < 9; ++k) keys.push_back(u"k" + Wide(std::to_string(k)));
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(PutMember(tree.root(), keys[k], NewIntegerNode(JsonHeap::Module(), k)));
  // Eight members reach the threshold without passing it; only the next new key makes the table
  // grow.
  EXPECT_EQ(detail::BucketCountOf(tree.root()), 11);
  EXPECT_EQ(detail::ThresholdOf(tree.root()), 8);
  ASSERT_TRUE(PutMember(tree.root(), keys[8], NewIntegerNode(JsonHeap::Module(), 8)));
  EXPECT_EQ(detail::BucketCountOf(tree.root()), 23);
  EXPECT_EQ(detail::ThresholdOf(tree.root()), 17);
  for (int k = 0; k < 9; ++k) {
    // Position and lookup are checked separately, since a growth could keep the order and still
    // lose a key from its bucket, or the reverse.
    EXPECT_EQ(NodeKey(ItemAt(tree.root(), k)), keys[k]);
    EXPECT_EQ(GetMember(tree.root(), keys[k])->value.integer, k);
  }
  // Further growth: 23 -> 47 -> 95, thresholds 17 -> 35 -> 71; every key stays findable.
  for (int k = 9; k < 40; ++k) {
    ASSERT_TRUE(PutMember(tree.root(), u"k" + Wide(std::to_string(k)), NewIntegerNode(JsonHeap::Module(), k)));
  }
  // The 18th key passes 17 and the 36th passes 35, so 40 keys have grown the table twice more.
  // Each step takes 2n + 1 buckets, with three quarters of them, rounded down, as the threshold:
  // 95 * 0.75 = 71.25 gives 71.
  EXPECT_EQ(detail::BucketCountOf(tree.root()), 95);
  EXPECT_EQ(detail::ThresholdOf(tree.root()), 71);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(GetMember(tree.root(), u"k" + Wide(std::to_string(k)))->value.integer, k);
}

TEST_F(JsonNodeTest, ReplacedMemberKeepsItsPlaceAndTheOldSubtreeIsFreed) {
  for (int members : {3, 20}) {  // a linear table and one with chains
    Tree tree;
    for (int k = 0; k < members; ++k) {
      ASSERT_TRUE(PutMember(tree.root(), u"m" + Wide(std::to_string(k)), NewObjectNode(JsonHeap::Module())));
    }
    ASSERT_TRUE(PutMember(GetMember(tree.root(), u"m1"), u"deep", NewStringNode(JsonHeap::Module(), u"x")));
    // The blocks of such an Object with its String member, made on their own.
    std::size_t subtree = JsonHeap::Module()->LiveBlocks();
    JsonNode* alike = NewObjectNode(JsonHeap::Module());
    ASSERT_TRUE(PutMember(alike, u"deep", NewStringNode(JsonHeap::Module(), u"x")));
    subtree = JsonHeap::Module()->LiveBlocks() - subtree;
    // This node was never attached to a tree, so no Tree will release it.
    FreeNode(alike);
    EXPECT_GE(subtree, 3u);  // at least the two nodes and the table
    std::size_t before = JsonHeap::Module()->LiveBlocks();
    // The Boolean node is created after the count was taken, so it is the one block added in the
    // sum below.
    ASSERT_TRUE(PutMember(tree.root(), u"m1", NewBooleanNode(JsonHeap::Module(), true)));
    EXPECT_EQ(ChildCount(tree.root()), members);
    EXPECT_EQ(NodeKey(ItemAt(tree.root(), 1)), u"m1");
    EXPECT_EQ(NodeType(ItemAt(tree.root(), 1)), JsonType::Boolean);
    EXPECT_EQ(NodeType(GetMember(tree.root(), u"m1")), JsonType::Boolean);
    // The old Object and its String member (every block of them) are gone; one new node came.
    EXPECT_EQ(JsonHeap::Module()->LiveBlocks(), before - subtree + 1);
    EXPECT_TRUE(RemoveMember(tree.root(), u"m0"));
    EXPECT_FALSE(RemoveMember(tree.root(), u"m0"));
    // Removal closes the gap: m1 moves from position 1 to 0.
    EXPECT_EQ(NodeKey(ItemAt(tree.root(), 0)), u"m1");
    EXPECT_EQ(GetMember(tree.root(), u"m0"), nullptr);
    EXPECT_EQ(ChildCount(tree.root()), members - 1);
  }
}

// A linguistic comparison could take "ae" and U+00E6 for the same key, and a case-blind one "A"
// and "a". Five separate members show that neither is used.
TEST_F(JsonNodeTest, KeysCompareCodeUnitByCodeUnit) {
  Tree tree;
  ASSERT_TRUE(PutMember(tree.root(), u"ae", NewIntegerNode(JsonHeap::Module(), 1)));
  ASSERT_TRUE(PutMember(tree.root(), u"\u00e6", NewIntegerNode(JsonHeap::Module(), 2)));
  ASSERT_TRUE(PutMember(tree.root(), u"A", NewIntegerNode(JsonHeap::Module(), 3)));
  ASSERT_TRUE(PutMember(tree.root(), u"a", NewIntegerNode(JsonHeap::Module(), 4)));
  ASSERT_TRUE(PutMember(tree.root(), u"", NewIntegerNode(JsonHeap::Module(), 5)));
  EXPECT_EQ(ChildCount(tree.root()), 5);
  EXPECT_EQ(GetMember(tree.root(), u"ae")->value.integer, 1);
  EXPECT_EQ(GetMember(tree.root(), u"\u00e6")->value.integer, 2);
  EXPECT_EQ(GetMember(tree.root(), u"A")->value.integer, 3);
  // An empty key is one key: absent and empty are the same.
  ASSERT_TRUE(PutMember(tree.root(), u"", NewIntegerNode(JsonHeap::Module(), 6)));
  EXPECT_EQ(ChildCount(tree.root()), 5);
  EXPECT_EQ(GetMember(tree.root(), u"")->value.integer, 6);
}

TEST_F(JsonNodeTest, PutMemberOnAnArrayMakesAnObject) {
  Tree tree;
  ASSERT_EQ(tree.Parse("[1,[2],{\"x\":3}]"), kParseOk);
  ASSERT_TRUE(PutMember(tree.root(), u"k", NewNode(JsonHeap::Module())));
  // The three old items are dropped, not turned into members.
  EXPECT_EQ(tree.Write(), "{\"k\":null}");
}

TEST_F(JsonNodeTest, EnsureItemPadsWithNullItems) {
  Tree tree;
  ASSERT_TRUE(MakeArray(tree.root()));
  // The index counts from 0, so asking for item 3 of an empty array creates four items, the
  // requested one included.
  JsonNode* third = EnsureItem(tree.root(), 3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(ChildCount(tree.root()), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(NodeType(ItemAt(tree.root(), k)), JsonType::Null);
    EXPECT_EQ(NodeParent(ItemAt(tree.root(), k)), tree.root());
  }
  EXPECT_EQ(EnsureItem(tree.root(), -1), nullptr);
  // With four items present this index lies exactly kMaxPadding places past the end, a gap that is
  // already too wide.
  EXPECT_EQ(EnsureItem(tree.root(), kMaxPadding + 4), nullptr);  // refused before anything is created
  EXPECT_EQ(ChildCount(tree.root()), 4);
  EXPECT_NE(EnsureItem(tree.root(), 999), nullptr);
  EXPECT_EQ(ChildCount(tree.root()), 1000);
}

TEST_F(JsonNodeTest, CopiesRegenerateNumberTexts) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"r\":1.50,\"i\":007,\"s\":\"x\",\"a\":[true,null,{\"k\":-0.0}]}"), kParseOk);
  JsonNode* copy = CopyNode(tree.root());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(NodeParent(copy), nullptr);
  // The copy writes each number from its value, so 1.50 becomes 1.5 and 007 becomes 7, while the
  // sign of -0.0 survives. The source keeps its own texts, as the next check shows.
  EXPECT_EQ(test::Narrow(WriteJson(copy, false, true, 0).view()), "{\"r\":1.5,\"i\":7,\"s\":\"x\",\"a\":[true,null,{\"k\":-0}]}");
  EXPECT_EQ(tree.Write(), "{\"r\":1.50,\"i\":007,\"s\":\"x\",\"a\":[true,null,{\"k\":-0.0}]}");
  // Parent links inside the copy must lead to copied nodes; one left pointing into the source
  // would dangle once that tree is gone.
  EXPECT_EQ(NodeParent(GetMember(ItemAt(GetMember(copy, u"a"), 2), u"k")), ItemAt(GetMember(copy, u"a"), 2));
  FreeNode(copy);
}

TEST_F(JsonNodeTest, ClearedContainersAreEmptyAndKeepTheirType) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"o\":{\"a\":1},\"l\":[1,2],\"i\":5,\"s\":\"t\"}"), kParseOk);
  for (const char16_t* key : {u"o", u"l", u"i", u"s"}) ClearNode(GetMember(tree.root(), key));
  JsonNode* object = GetMember(tree.root(), u"o");
  EXPECT_EQ(NodeType(object), JsonType::Object);
  EXPECT_EQ(ChildCount(object), 0);
  EXPECT_EQ(GetMember(object, u"a"), nullptr);
  EXPECT_EQ(tree.Write(), "{\"o\":{},\"l\":[],\"i\":0,\"s\":\"\"}");
  // Clearing empties the value only: the node stays a member, with its key and its parent link.
  EXPECT_EQ(NodeKey(object), u"o");
  EXPECT_EQ(NodeParent(object), tree.root());
}

TEST_F(JsonNodeTest, AbsentNodesGiveTheFailureResults) {
  EXPECT_EQ(NodeType(nullptr), JsonType::None);
  EXPECT_EQ(NodeParent(nullptr), nullptr);
  EXPECT_EQ(ChildCount(nullptr), 0);
  EXPECT_FALSE(SetNull(nullptr));
  EXPECT_FALSE(PutMember(nullptr, u"a", nullptr));
  EXPECT_FALSE(AppendItem(nullptr, nullptr));
  EXPECT_EQ(CopyNode(nullptr), nullptr);
  EXPECT_EQ(NewNode(nullptr), nullptr);
  // These two return nothing to compare; getting past them without a crash is the check.
  FreeNode(nullptr);
  ClearNode(nullptr);
}

TEST_F(JsonNodeTest, NumberTextsAndTheirGeneration) {
  struct Case {
    JsonNode* node;
    const char* text;
  };
  JsonHeap* heap = JsonHeap::Module();
  Case cases[] = {
      {NewIntegerNode(heap, -42), "-42"},
      {NewIntegerNode(heap, INT64_MIN), "-9223372036854775808"},
      {NewIntegerNode(heap, 5, "+5"), "+5"},
      {NewRealNode(heap, 0.1), "0.1"},
      {NewRealNode(heap, 1e20), "1e+20"},
      {NewRealNode(heap, 1.0 / 3), "0.3333333333333"},
      {NewRealNode(heap, 2.5, "2.50000000000000000000"), "2.50000000000000000000"},
      {NewBooleanNode(heap, true), "true"},
      {NewBooleanNode(heap, false), "false"},
  };
  for (const Case& c : cases) {
    // A text passed at creation comes back unchanged, such as "+5" or the long run of zeros.
    // Without one it is generated from the value, with limited digits: a third does not come back
    // in full precision.
    EXPECT_EQ(NumberText(c.node), c.text);
    FreeNode(c.node);
  }
}

int32_t CompareIntegers(const JsonNode* a, const JsonNode* b, int32_t) {
  // Two comparisons instead of a subtraction, which could overflow for distant 64-bit values or
  // lose its sign when narrowed to int32_t. For 5 and 3 this gives 1 - 0 = 1.
  return (a->value.integer > b->value.integer) - (a->value.integer < b->value.integer);
}

TEST_F(JsonNodeTest, SortingMembersAndItems) {
  Tree tree;
  ASSERT_EQ(tree.Parse("{\"b\":1,\"c\":2,\"a\":3,\"B\":4}"), kParseOk);
  ASSERT_TRUE(SortMembersByKey(tree.root(), false, false));
  std::string ascending = tree.Write();
  ASSERT_TRUE(SortMembersByKey(tree.root(), true, false));
  std::string descending = tree.Write();
  // Descending is the reverse of ascending for distinct keys.
  EXPECT_NE(ascending, descending);
  Tree items;
  ASSERT_EQ(items.Parse("[5,3,9,1,1,7,-2]"), kParseOk);
  SortChildren(items.root(), CompareIntegers, 0);
  EXPECT_EQ(items.Write(), "[-2,1,1,3,5,7,9]");
  // An array has no keys to sort by, so the call is refused.
  EXPECT_FALSE(SortMembersByKey(items.root(), false, false));
  EXPECT_EQ(GetMember(tree.root(), u"a")->value.integer, 3);  // lookups do not depend on the order
}

// The comparison notes how deep the sort's stack has gone.
uintptr_t gLowestStack = 0;
uintptr_t gHighestStack = 0;
// The address of a local stands for the current stack depth. The lowest and highest seen give the
// span without assuming which way the stack grows, and 0 as the lowest means nothing has been
// measured yet.
int32_t CompareEqualAndMeasure(const JsonNode*, const JsonNode*, int32_t) {
  char marker;
  auto here = reinterpret_cast<uintptr_t>(&marker);
  if (gLowestStack == 0 || here < gLowestStack) gLowestStack = here;
  if (here > gHighestStack) gHighestStack = here;
  return 0;
}

TEST_F(JsonNodeTest, SortingEqualItemsKeepsTheStackShallow) {
  // With every item equal the partition puts the pivot first each time; sorting the smaller part by recursion
  // bounds the depth by log2(n) (the unbounded form went n frames deep).
  constexpr int kItems = 8000;
  Tree tree;
  ASSERT_TRUE(MakeArray(tree.root(), kItems));
  for (int k = 0; k < kItems; ++k) ASSERT_TRUE(AppendItem(tree.root(), NewIntegerNode(JsonHeap::Module(), k)));
  std::vector<JsonNode*> before;
  for (int k = 0; k < kItems; ++k) before.push_back(ItemAt(tree.root(), k));
  gLowestStack = gHighestStack = 0;
  SortChildren(tree.root(), CompareEqualAndMeasure, 0);
  // 64 KB over 8000 items is about 8 bytes each, less than a stack frame needs, so recursion one
  // frame deep per item would break this limit, while log2(8000) is only about 13 frames.
  EXPECT_LT(gHighestStack - gLowestStack, 64u * 1024u);
  // Equal items keep their order under this partition.
  for (int k = 0; k < kItems; ++k) EXPECT_EQ(ItemAt(tree.root(), k), before[k]);
}

TEST_F(JsonNodeTest, AllocationFailuresLeaveTheTreeAsItWas) {
  // Every allocation of each operation in turn fails once; the tree is either changed completely or not at all,
  // and nothing leaks.
  struct Operation {
    const char* name;
    bool (*run)(JsonNode* root);
  } operations[] = {
      {"PutMember", [](JsonNode* root) {
         JsonNode* member = NewStringNode(NodeHeap(root), u"value");
         // A refused PutMember leaves the member with the caller, which therefore frees it. If the
         // node itself could not be created, FreeNode gets null and does nothing.
         if (member && PutMember(root, u"a-new-longer-key", member)) return true;
         FreeNode(member);
         return false;
       }},
      {"CopyNode", [](JsonNode* root) {
         JsonNode* copy = CopyNode(root);
         // The copy is finished before it is attached, so the root can receive a copy of itself
         // without the copy containing itself.
         bool ok = copy && PutMember(root, u"copy", copy);
         if (!ok) FreeNode(copy);
         return ok;
       }},
      {"SetString", [](JsonNode* root) { return SetString(GetMember(root, u"s"), u"replacement"); }},
      {"SetReal", [](JsonNode* root) { return SetReal(GetMember(root, u"s"), 1.25, "1.25000000000"); }},
      {"EnsureItem", [](JsonNode* root) { return EnsureItem(GetMember(root, u"l"), 40) != nullptr; }},
  };
  for (const Operation& operation : operations) {
    // Each round starts from a fresh tree and fails one allocation later than the last. The loop
    // ends when the operation finishes before the armed failure is reached, which means that each
    // of its allocations has had its turn.
    for (int64_t failAt = 1;; ++failAt) {
      Tree tree;
      ASSERT_EQ(tree.Parse("{\"s\":\"text\",\"l\":[1,2,3],\"o\":{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,"
                           "\"k5\":5,\"k6\":6,\"k7\":7}}"),
                kParseOk);
      std::string before = tree.Write();
      // Armed only after the parse and the reference text, so that their allocations are not
      // counted.
      platform::ArmAllocationFailure(failAt);
      bool ok = operation.run(tree.root());
      bool fired = platform::AllocationFailureFired();
      // Disarmed before the checks, since writing the tree allocates as well.
      platform::DisarmAllocationFailure();
      if (!fired) {
        EXPECT_TRUE(ok) << operation.name;
        break;
      }
      // Success despite a fired failure is accepted, as an operation may manage without that
      // block; only a reported failure must leave the written text unchanged.
      if (!ok) {
        EXPECT_EQ(tree.Write(), before) << operation.name << " failing at allocation " << failAt;
      }
    }
  }
}

}  // namespace
}  // namespace xt::json
