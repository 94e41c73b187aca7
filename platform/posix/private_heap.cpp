// Private heaps over the C allocator: each block carries a small header with its size so that growth can be
// zero-filled, and the heap counts its live blocks. malloc is thread-safe, so the heap needs no lock of its own.
#include "platform/private_heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fault_injection.h"

namespace xt::platform {

struct PrivateHeap {
  std::atomic<std::size_t> liveBlocks{0};
};

namespace {
// The header keeps the block's size; its 16 bytes keep the payload aligned for any type.
struct alignas(16) BlockHeader {
  std::size_t bytes;
};

void* Payload(BlockHeader* header) noexcept { return header + 1; }
BlockHeader* HeaderOf(void* payload) noexcept { return static_cast<BlockHeader*>(payload) - 1; }
}  // namespace

HeapHandle CreatePrivateHeap() noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return new (std::nothrow) PrivateHeap();
}

void* HeapAllocZero(HeapHandle heap, std::size_t bytes) noexcept {
  if (heap == nullptr || bytes > SIZE_MAX - sizeof(BlockHeader) || ShouldFailAllocation()) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + bytes));
  if (header == nullptr) return nullptr;
  header->bytes = bytes;
  heap->liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return Payload(header);
}

void* HeapResizeZero(HeapHandle heap, void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return HeapAllocZero(heap, bytes);
  if (heap == nullptr || bytes > SIZE_MAX - sizeof(BlockHeader) || ShouldFailAllocation()) return nullptr;
  BlockHeader* old = HeaderOf(block);
  std::size_t oldBytes = old->bytes;
  auto* header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + bytes));
  if (header == nullptr) return nullptr;
  if (bytes > oldBytes) std::memset(static_cast<char*>(Payload(header)) + oldBytes, 0, bytes - oldBytes);
  header->bytes = bytes;
  return Payload(header);
}

void HeapRelease(HeapHandle heap, void* block) noexcept {
  if (heap == nullptr || block == nullptr) return;
  std::free(HeaderOf(block));
  heap->liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

std::size_t HeapLiveBlocks(HeapHandle heap) noexcept {
  return heap ? heap->liveBlocks.load(std::memory_order_relaxed) : 0;
}

}  // namespace xt::platform
