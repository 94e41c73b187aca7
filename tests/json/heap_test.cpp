// The JSON heap's pools: the slab memory they take follows what is live, however small the operations that allocate
// it (a host keeps the module's heap for weeks).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "json/json_heap.h"
#include "tests/json/json_test_support.h"

namespace xt::json::test {
namespace {

// A region of slabs: what a heap takes from the private heap at a time.
constexpr std::size_t kRegionBytes = 17 * JsonHeap::kSlabBytes;

TEST(JsonHeapPools, ManySmallParsesKeptAliveShareTheirSlabs) {
  // Each parse is an operation of its own that takes fresh memory for a few blocks and keeps them: the rest of what
  // it took must serve the next parse, not wait in a block class that none of them uses.
  JsonHeap* heap = JsonHeap::Create();
  ASSERT_NE(heap, nullptr);
  std::vector<std::unique_ptr<Tree>> trees;
  for (int k = 0; k < 4000; ++k) {
    trees.push_back(std::make_unique<Tree>(heap));
    ASSERT_EQ(trees.back()->Parse("[1]"), kParseOk);
  }
  EXPECT_LE(heap->SlabBytes(), 2 * heap->LiveBytes() + kRegionBytes)
      << heap->LiveBytes() << " bytes live in " << heap->SlabBytes() << " bytes of slabs";
  trees.clear();
  EXPECT_EQ(heap->LiveBlocks(), 0u);
}

}  // namespace
}  // namespace xt::json::test
