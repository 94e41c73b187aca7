#include "json/json_heap.h"

#include <cstring>
#include <new>
#include <thread>

#include "platform/fault_injection.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XT_JSON_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define XT_JSON_ASAN 1
#endif
#if defined(XT_JSON_ASAN)
#include <sanitizer/asan_interface.h>
// Pooled blocks that are free are poisoned, so that AddressSanitizer reports a use after free inside the pools
// just as it would for blocks of the C allocator.
#define XT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define XT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define XT_POISON(p, n) ((void)(p), (void)(n))
#define XT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace xt::json {

namespace {
std::atomic<JsonHeap*> gHeaps{nullptr};  // every heap ever made; heaps are never destroyed

}  // namespace

JsonHeap* JsonHeap::Make() noexcept {
  platform::HeapHandle heap = platform::CreatePrivateHeap();
  if (heap == nullptr) return nullptr;
  void* record = platform::HeapAllocZero(heap, sizeof(JsonHeap));
  if (record == nullptr) return nullptr;
  auto* made = new (record) JsonHeap(heap);
  JsonHeap* head = gHeaps.load(std::memory_order_relaxed);
  do {
    made->nextHeap_ = head;
  } while (!gHeaps.compare_exchange_weak(head, made, std::memory_order_release, std::memory_order_relaxed));
  return made;
}

JsonHeap* JsonHeap::Module() noexcept {
  // A function-local static is initialised once, thread-safely; a failed creation is not retried, so every caller
  // sees the same heap for the module's whole life.
  static JsonHeap* const module = Make();
  return module;
}

JsonHeap* JsonHeap::Create() noexcept { return Make(); }

void JsonHeap::LockPools() noexcept {
  for (int spins = 0; poolLock_.exchange(true, std::memory_order_acquire); ++spins) {
    // The lock is held for a few instructions; after a short spin, give the holder the processor.
    while (poolLock_.load(std::memory_order_relaxed)) {
      if (++spins > 64) {
        std::this_thread::yield();
        spins = 0;
      }
    }
  }
}

void* JsonHeap::CarveLocked(std::size_t rounded) noexcept {
  if (static_cast<std::size_t>(bumpEnd_ - bumpNext_) < rounded) {
    // A new slab. The rest of the old one stays unused: at most kLargestPooled bytes of every 64 KiB.
    void* slab = platform::HeapAllocZero(heap_, kSlabBytes);
    if (slab == nullptr) return nullptr;
    std::memcpy(slab, &slabs_, sizeof slabs_);
    slabs_ = slab;
    bumpNext_ = static_cast<unsigned char*>(slab) + 16;
    bumpEnd_ = static_cast<unsigned char*>(slab) + kSlabBytes;
    XT_POISON(bumpNext_, static_cast<std::size_t>(bumpEnd_ - bumpNext_));
  }
  void* block = bumpNext_;
  bumpNext_ += rounded;
  XT_UNPOISON(block, rounded);
  return block;  // fresh slab memory is zero-filled already
}

void* JsonHeap::Alloc(std::size_t bytes) noexcept {
  if (platform::ShouldFailAllocation()) return nullptr;
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestPooled) {
    void* large = platform::HeapAllocZero(heap_, bytes);
    if (large == nullptr) return nullptr;
    largeLive_.fetch_add(1, std::memory_order_relaxed);
    largeBytes_.fetch_add(bytes, std::memory_order_relaxed);
    return large;
  }
  std::size_t cls = (bytes - 1) / kGranule;
  std::size_t rounded = (cls + 1) * kGranule;
  LockPools();
  FreeBlock* head = freeLists_[cls];
  if (head != nullptr) {
    XT_UNPOISON(head, rounded);
    freeLists_[cls] = head->next;
    ++pooledLive_;
    pooledBytes_ += rounded;
    UnlockPools();
    std::memset(static_cast<void*>(head), 0, rounded);
    return head;
  }
  void* block = CarveLocked(rounded);
  if (block != nullptr) {
    ++pooledLive_;
    pooledBytes_ += rounded;
  }
  UnlockPools();
  return block;  // fresh slab memory is zero-filled already
}

void JsonHeap::Free(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestPooled) {
    largeLive_.fetch_sub(1, std::memory_order_relaxed);
    largeBytes_.fetch_sub(bytes, std::memory_order_relaxed);
    platform::HeapRelease(heap_, block);
    return;
  }
  std::size_t cls = (bytes - 1) / kGranule;
  auto* freed = static_cast<FreeBlock*>(block);
  LockPools();
  freed->next = freeLists_[cls];
  freeLists_[cls] = freed;
  --pooledLive_;
  pooledBytes_ -= (cls + 1) * kGranule;
  XT_POISON(freed, (cls + 1) * kGranule);
  UnlockPools();
}

std::size_t JsonHeap::LiveBlocks() noexcept {
  LockPools();
  std::size_t pooled = pooledLive_;
  UnlockPools();
  return pooled + largeLive_.load(std::memory_order_relaxed);
}

std::size_t JsonHeap::LiveBytes() noexcept {
  LockPools();
  std::size_t pooled = pooledBytes_;
  UnlockPools();
  return pooled + largeBytes_.load(std::memory_order_relaxed);
}

}  // namespace xt::json
