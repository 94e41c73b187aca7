// Private heaps: the JSON library's own allocator (one heap per module, never destroyed).
//
// Windows: a Win32 heap made by HeapCreate(0, 0, 0), blocks from HeapAlloc with HEAP_ZERO_MEMORY.
// Linux: our own thread-safe heap over the C allocator with the same observable behaviour: zero-filled blocks,
// growth that zero-fills the new tail, and a count of live blocks.
//
// All operations are thread-safe (the heap serialises its own calls). A null heap or a null block is accepted and
// makes the call do nothing (allocation then fails).
#pragma once

#include <cstddef>

namespace xt::platform {

// ---------------------------------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------------------------------
struct PrivateHeap;  // opaque; one per HeapCreate
using HeapHandle = PrivateHeap*;

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// Creates a growable private heap; null when it cannot be created. There is no destroy: heaps live until the
// process ends.
HeapHandle CreatePrivateHeap() noexcept;

// A zero-filled block of `bytes` bytes (a 0-byte request gives a valid, distinct block); null on failure.
void* HeapAllocZero(HeapHandle heap, std::size_t bytes) noexcept;

// Resizes `block` to `bytes`, keeping its content and zero-filling any growth. On failure returns null and leaves
// `block` valid and unchanged. A null `block` allocates.
void* HeapResizeZero(HeapHandle heap, void* block, std::size_t bytes) noexcept;

// Returns `block` to `heap`. Null is ignored.
void HeapRelease(HeapHandle heap, void* block) noexcept;

// Number of blocks currently allocated from `heap` (for leak checks and the soak's memory figures).
std::size_t HeapLiveBlocks(HeapHandle heap) noexcept;

}  // namespace xt::platform
