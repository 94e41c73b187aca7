// The JSON heap's pools: the slab memory they take follows what is live, however small the operations that allocate
// it (a host keeps the module's heap for weeks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

TEST(JsonHeapPools, EveryBlockNamesItsHeapAcrossSlabs) {
  // Blocks of every pooled size, freed and taken again in a changing order across many slabs: each must lie wholly
  // inside its slab, so that no block overwrites the header through which every other block finds its heap.
  JsonHeap* heap = JsonHeap::Create();
  ASSERT_NE(heap, nullptr);
  std::mt19937 random(936);
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 2000; ++k) {
      std::size_t bytes = 1 + random() % JsonHeap::kLargestPooled;
      void* block = heap->Alloc(bytes);
      ASSERT_NE(block, nullptr);
      std::memset(block, 0xA5, bytes);
      blocks.emplace_back(block, bytes);
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (std::size_t k = 0; k < blocks.size() / 2; ++k) heap->Free(blocks[k].first, blocks[k].second);
    blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2));
  }
  for (const auto& [block, bytes] : blocks) ASSERT_EQ(JsonHeap::Of(block), heap) << bytes << "-byte block " << block;
  for (const auto& [block, bytes] : blocks) heap->Free(block, bytes);
  EXPECT_EQ(heap->LiveBlocks(), 0u);
}

TEST(JsonHeapPools, HeldBytesFollowEveryKindOfBlockAndKeepTheirPeak) {
  // The bytes held from the private heap (the figure the memory benchmarks compare): slabs' regions, large blocks,
  // an arena's own blocks and output blocks, each counted while held; the peak stays until it is reset.
  JsonHeap* heap = JsonHeap::Create();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->HeldBytes(), 0u);
  void* small = heap->Alloc(16);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(heap->HeldBytes(), kRegionBytes);
  void* large = heap->Alloc(100000);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(heap->HeldBytes(), kRegionBytes + 100000);
  heap->Free(large, 100000);
  EXPECT_EQ(heap->HeldBytes(), kRegionBytes);
  std::size_t capacity = 0;
  void* output = heap->TakeOutputBlock(3 * 1024 * 1024, &capacity);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(heap->HeldBytes(), kRegionBytes + capacity);
  heap->GiveOutputBlock(output, capacity);  // kept for the next writer: still held
  EXPECT_EQ(heap->HeldBytes(), kRegionBytes + capacity);
  std::size_t peak = heap->PeakHeldBytes();
  EXPECT_GE(peak, kRegionBytes + 100000);
  {
    // A tree parsed into an arena, with a String past the largest chunk block: an arena block of its own.
    Tree tree(heap);
    std::string big(200000, 's');
    ASSERT_EQ(tree.Parse("[\"" + big + "\"," + std::string(300, '1') + "]"), kParseOk);
    EXPECT_GE(heap->HeldBytes(), kRegionBytes + capacity + 2 * big.size());
  }
  EXPECT_GE(heap->PeakHeldBytes(), kRegionBytes + capacity + 2 * 200000);
  std::size_t afterTree = heap->HeldBytes();
  EXPECT_LT(afterTree, kRegionBytes + capacity + 2 * 200000);  // the arena's own block went back
  heap->ResetPeakHeld();
  EXPECT_EQ(heap->PeakHeldBytes(), afterTree);
  heap->Free(small, 16);
  EXPECT_EQ(heap->LiveBlocks(), 0u);
}

}  // namespace
}  // namespace xt::json::test
