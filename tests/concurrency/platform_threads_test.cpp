// The platform layer under threads: one private heap serving many threads at once, and the recursive lock's
// mutual exclusion with re-entry. Also run under ThreadSanitizer (preset tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/private_heap.h"
#include "platform/recursive_lock.h"

namespace {

using namespace xt::platform;

constexpr int kThreads = 8;

TEST(PlatformThreads, OneHeapManyThreads) {
  static HeapHandle heap = CreatePrivateHeap();
  ASSERT_NE(heap, nullptr);
  std::size_t before = HeapLiveBlocks(heap);
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      std::vector<unsigned char*> mine;
      uint32_t state = 12345u + static_cast<uint32_t>(t);
      for (int k = 0; k < 3000; ++k) {
        state = state * 1664525u + 1013904223u;
        std::size_t size = 2 + (state >> 8) % 300;
        auto* block = static_cast<unsigned char*>(HeapAllocZero(heap, size));
        if (block == nullptr) {
          faults.fetch_add(1);
          continue;
        }
        for (std::size_t j = 0; j < size; ++j) {
          if (block[j] != 0) {
            faults.fetch_add(1);
            break;
          }
        }
        // Each thread marks its blocks with its own byte: another thread's writes would show.
        std::memset(block, t + 1, size);
        block[0] = static_cast<unsigned char>(size & 0xFF);
        mine.push_back(block);
        if (mine.size() > 40 || (state & 1u) != 0) {
          unsigned char* old = mine[(state >> 4) % mine.size()];
          if (old[1] != 0 && old[1] != t + 1) faults.fetch_add(1);
          auto* grown = static_cast<unsigned char*>(HeapResizeZero(heap, old, 400));
          if (grown == nullptr) {
            faults.fetch_add(1);
            continue;
          }
          for (auto& slot : mine) {
            if (slot == old) slot = grown;
          }
        }
        if (mine.size() > 60) {
          HeapRelease(heap, mine.front());
          mine.erase(mine.begin());
        }
      }
      for (unsigned char* block : mine) HeapRelease(heap, block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(HeapLiveBlocks(heap), before);
}

TEST(PlatformThreads, RecursiveLockExcludesOtherThreads) {
  RecursiveLock lock;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  int inside = 0;
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        LockGuard outer(lock);
        LockGuard reentered(lock);  // the owner takes it again
        if (++inside != 1) overlaps.fetch_add(1);
        ++counter;
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, static_cast<long>(kThreads) * 20000);
}

}  // namespace
