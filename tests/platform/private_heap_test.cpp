// The private heap and the recursive lock: zero-filled blocks, growth that zero-fills, the count of live blocks,
// injected failures that leave blocks intact, null arguments, and the lock's recursion with one waiting thread.
// Many threads: tests/concurrency.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/private_heap.h"
#include "platform/recursive_lock.h"

namespace {

using namespace xt::platform;

bool AllZero(const void* block, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t k = 0; k < n; ++k) {
    if (p[k] != 0) return false;
  }
  return true;
}

class Heap : public ::testing::Test {
 protected:
  // Heaps are never destroyed; one per test program is what the plugin does too.
  static HeapHandle Shared() {
    static HeapHandle heap = CreatePrivateHeap();
    return heap;
  }
  void SetUp() override {
    heap_ = Shared();
    ASSERT_NE(heap_, nullptr);
    liveAtStart_ = HeapLiveBlocks(heap_);
  }
  void TearDown() override {
    DisarmAllocationFailure();
    EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_) << "a test left blocks behind";
  }
  HeapHandle heap_ = nullptr;
  std::size_t liveAtStart_ = 0;
};

TEST_F(Heap, BlocksAreZeroFilled) {
  for (std::size_t size : {1u, 7u, 16u, 100u, 4096u, 1u << 20}) {
    auto* block = static_cast<unsigned char*>(HeapAllocZero(heap_, size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_TRUE(AllZero(block, size)) << size;
    std::memset(block, 0xAB, size);  // dirty it, so that a reused block would show
    HeapRelease(heap_, block);
  }
}

TEST_F(Heap, ZeroByteBlocksAreValidAndDistinct) {
  void* a = HeapAllocZero(heap_, 0);
  void* b = HeapAllocZero(heap_, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_ + 2);
  HeapRelease(heap_, a);
  HeapRelease(heap_, b);
}

TEST_F(Heap, ResizeKeepsContentAndZeroFillsGrowth) {
  auto* block = static_cast<unsigned char*>(HeapAllocZero(heap_, 100));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 100);
  block = static_cast<unsigned char*>(HeapResizeZero(heap_, block, 5000));
  ASSERT_NE(block, nullptr);
  std::vector<unsigned char> expected(100, 0x5A);
  EXPECT_EQ(std::memcmp(block, expected.data(), 100), 0);
  EXPECT_TRUE(AllZero(block + 100, 4900));
  // Shrink, dirty nothing, grow again: the regrown tail is zero, not the old bytes.
  block = static_cast<unsigned char*>(HeapResizeZero(heap_, block, 50));
  ASSERT_NE(block, nullptr);
  block = static_cast<unsigned char*>(HeapResizeZero(heap_, block, 100));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, expected.data(), 50), 0);
  EXPECT_TRUE(AllZero(block + 50, 50));
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_ + 1);  // resizing is not a new block
  HeapRelease(heap_, block);
}

TEST_F(Heap, ResizingNullAllocates) {
  void* block = HeapResizeZero(heap_, nullptr, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllZero(block, 32));
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_ + 1);
  HeapRelease(heap_, block);
}

TEST_F(Heap, CountsLiveBlocks) {
  std::vector<void*> blocks;
  for (int k = 0; k < 50; ++k) blocks.push_back(HeapAllocZero(heap_, 24));
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_ + 50);
  for (void* block : blocks) HeapRelease(heap_, block);
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_);
  HeapRelease(heap_, nullptr);  // ignored
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_);
}

TEST_F(Heap, InjectedFailures) {
  ArmAllocationFailure(1);
  EXPECT_EQ(HeapAllocZero(heap_, 10), nullptr);
  EXPECT_TRUE(AllocationFailureFired());
  void* next = HeapAllocZero(heap_, 10);  // only the armed one fails
  EXPECT_NE(next, nullptr);
  DisarmAllocationFailure();

  auto* block = static_cast<unsigned char*>(HeapAllocZero(heap_, 8));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "01234567", 8);
  ArmAllocationFailure(1);
  EXPECT_EQ(HeapResizeZero(heap_, block, 1000), nullptr);
  DisarmAllocationFailure();
  EXPECT_EQ(std::memcmp(block, "01234567", 8), 0);  // the block is still valid and unchanged
  EXPECT_EQ(HeapLiveBlocks(heap_), liveAtStart_ + 2);
  HeapRelease(heap_, block);
  HeapRelease(heap_, next);

  ArmAllocationFailure(1);
  EXPECT_EQ(CreatePrivateHeap(), nullptr);
  DisarmAllocationFailure();
}

TEST_F(Heap, HugeRequestsFail) {
  EXPECT_EQ(HeapAllocZero(heap_, SIZE_MAX), nullptr);
  EXPECT_EQ(HeapAllocZero(heap_, SIZE_MAX - 8), nullptr);
  void* block = HeapAllocZero(heap_, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapResizeZero(heap_, block, SIZE_MAX - 8), nullptr);
  HeapRelease(heap_, block);
}

TEST(HeapWithoutHeap, NullHeapDoesNothing) {
  EXPECT_EQ(HeapAllocZero(nullptr, 10), nullptr);
  EXPECT_EQ(HeapResizeZero(nullptr, nullptr, 10), nullptr);
  HeapRelease(nullptr, nullptr);
  EXPECT_EQ(HeapLiveBlocks(nullptr), 0u);
}

TEST(RecursiveLock, SameThreadTakesItAgainAndOtherThreadsWaitUntilTheLastUnlock) {
  RecursiveLock lock;
  lock.Lock();
  lock.Lock();
  {
    LockGuard guard(lock);
    LockGuard inner(lock);
  }
  std::atomic<bool> taken{false};
  std::thread other([&] {
    LockGuard guard(lock);
    taken = true;
  });
  lock.Unlock();
  // Still held once by this thread: the other one must wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken);
  lock.Unlock();
  other.join();  // given back as often as it was entered: the other thread gets it
  EXPECT_TRUE(taken);
}

}  // namespace
