// Host-visible array blocks: {int32 d, int32 size[d], then one slot per element}.
//
// The host fills arrays that the plugin passes by address (friend lists, group lists, member lists) and the plugin
// empties them again. Blocks come from the host-block allocator. Readers walk blocks defensively: a dimension count
// of 0 or less, a negative size or a size product that overflows is an empty array, and null slots are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace xt::platform {

// A new array block with the given dimension sizes and `slotBytes` bytes per element, slots zero-filled; null on
// failure or when a size is negative or the product overflows.
void* NewArrayBlock(std::initializer_list<int32_t> sizes, std::size_t slotBytes) noexcept;

// The empty array {1, 0}; null when it cannot be allocated.
void* NewEmptyArrayBlock() noexcept;

// The number of elements, or 0 for null, a bad dimension count, a negative size or an overflowing product.
std::size_t ArrayElementCount(const void* block) noexcept;

// Address of the first slot (after the header); null for a block whose element count is 0.
unsigned char* ArraySlots(void* block) noexcept;

// Reads and writes a pointer slot (slots of pointer width, possibly unaligned).
void* ArrayPointerAt(const void* block, std::size_t index) noexcept;

// Releases the block. When `releaseElement` is given it is called first with each element's non-null pointer slot
// value, in order (for arrays of Texts or records).
void FreeArrayBlock(void* block, void (*releaseElement)(void* element) = nullptr) noexcept;

}  // namespace xt::platform
