// JsonHeap: the private heap every JSON tree lives in, with size-class pools on top of it.
//
// One JsonHeap per module (ModuleHeap()) is made from one platform private heap and never destroyed, so a tree may
// be freed at any time, even while the module ends. Small blocks (nodes, lists, keys, short texts) come from
// size-class free lists carved out of 64 KiB slabs; larger blocks go to the private heap itself. Every block is
// zero-filled, and every allocation asks the fault-injection seam first, so tests can make any one of them fail.
//
// Thread-safe: the pools take a short spin lock of their own, and the private heap serialises its calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/private_heap.h"

namespace xt::json {

class JsonHeap {
 public:
  // ---------------------------------------------------------------------------------------------------------------
  // Heaps
  // ---------------------------------------------------------------------------------------------------------------
  // The module's heap, created on first use (the module start calls it once so that the heap exists early). Null
  // only when the private heap cannot be created; callers then report an allocation failure.
  static JsonHeap* Module() noexcept;

  // A separate heap (tests use one to count their own blocks). Never destroyed, like the module's heap; null when it
  // cannot be created.
  static JsonHeap* Create() noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // Blocks
  // ---------------------------------------------------------------------------------------------------------------
  // A zero-filled block of `bytes` bytes, aligned for any JSON record; null on failure. The caller keeps the size: a
  // block is released with the size it was allocated with.
  void* Alloc(std::size_t bytes) noexcept;
  // Returns a block; null is ignored. `bytes` must be the size given to Alloc.
  void Free(void* block, std::size_t bytes) noexcept;

  // Blocks handed out and not yet returned (for leak checks in tests and the memory figures of the benchmarks).
  std::size_t LiveBlocks() noexcept;
  // Bytes in the blocks handed out and not yet returned (pooled blocks counted at their size class).
  std::size_t LiveBytes() noexcept;

  JsonHeap(const JsonHeap&) = delete;
  JsonHeap& operator=(const JsonHeap&) = delete;

  // Largest block served from the pools; larger blocks come from the private heap directly.
  static constexpr std::size_t kLargestPooled = 512;

 private:
  explicit JsonHeap(platform::HeapHandle heap) noexcept : heap_(heap) {}
  static JsonHeap* Make() noexcept;

  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kClassCount = kLargestPooled / kGranule;
  static constexpr std::size_t kSlabBytes = 64 * 1024;

  struct FreeBlock {
    FreeBlock* next;
  };

  void LockPools() noexcept;
  void UnlockPools() noexcept { poolLock_.store(false, std::memory_order_release); }
  void* CarveLocked(std::size_t rounded) noexcept;

  platform::HeapHandle heap_;
  std::atomic<bool> poolLock_{false};
  FreeBlock* freeLists_[kClassCount] = {};
  unsigned char* bumpNext_ = nullptr;  // untouched, zero-filled rest of the newest slab
  unsigned char* bumpEnd_ = nullptr;
  void* slabs_ = nullptr;  // chain of slabs (first word of each links the previous one), kept for leak checkers
  std::size_t pooledLive_ = 0;   // counted under the pool lock
  std::size_t pooledBytes_ = 0;
  std::atomic<std::size_t> largeLive_{0};
  std::atomic<std::size_t> largeBytes_{0};
  JsonHeap* nextHeap_ = nullptr;  // chain of every heap made, so that they stay reachable
};

}  // namespace xt::json
