#include "platform/private_heap.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "platform/fault_injection.h"

namespace xt::platform {

struct PrivateHeap {
  HANDLE heap;
  std::atomic<std::size_t> liveBlocks{0};
};

HeapHandle CreatePrivateHeap() noexcept {
  if (ShouldFailAllocation()) return nullptr;
  // No options, initial size 0, no maximum: the heap grows on demand and serialises its own calls.
  HANDLE heap = ::HeapCreate(0, 0, 0);
  if (heap == nullptr) return nullptr;
  void* record = ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PrivateHeap));
  if (record == nullptr) {
    // HeapDestroy fails only for a handle that is no heap; this one was created just above and holds no block, so
    // its result says nothing here.
    static_cast<void>(::HeapDestroy(heap));
    return nullptr;
  }
  auto* handle = new (record) PrivateHeap();
  handle->heap = heap;
  return handle;
}

void* HeapAllocZero(HeapHandle heap, std::size_t bytes) noexcept {
  if (heap == nullptr || ShouldFailAllocation()) return nullptr;
  void* block = ::HeapAlloc(heap->heap, HEAP_ZERO_MEMORY, bytes);
  if (block != nullptr) heap->liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* HeapResizeZero(HeapHandle heap, void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return HeapAllocZero(heap, bytes);
  if (heap == nullptr || ShouldFailAllocation()) return nullptr;
  // HEAP_ZERO_MEMORY makes HeapReAlloc zero-fill the growth; on failure the old block stays valid.
  return ::HeapReAlloc(heap->heap, HEAP_ZERO_MEMORY, block, bytes);
}

void HeapRelease(HeapHandle heap, void* block) noexcept {
  if (heap == nullptr || block == nullptr) return;
  if (::HeapFree(heap->heap, 0, block)) heap->liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

std::size_t HeapLiveBlocks(HeapHandle heap) noexcept {
  return heap ? heap->liveBlocks.load(std::memory_order_relaxed) : 0;
}

}  // namespace xt::platform
