// The blocks the host stores into a plugin's variables and reads back from them, in the contract's forms: Texts,
// Bytes blocks {1, n, data} and array blocks {d, size[d], slots}. Allocated with the contract's allocator through
// the host's own seam (host/system/host_system.h), never with the plugin's code, so that the host checks the
// plugin's blocks against independent ones.
//
// Readers walk blocks defensively: a dimension count of 0 or less (or above 64), a negative size or a size product
// above 2^31 - 1 is a malformed array, and null slots are skipped. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract/host_contract.h"

namespace xt::host {

// A new zero-filled block of `bytes` bytes; null when memory runs out.
void* NewHostBlock(std::size_t bytes) noexcept;
// A new zero-terminated copy of the text; null when memory runs out.
char* NewHostText(std::string_view text) noexcept;
// A new Bytes block holding the content; null when memory runs out.
XtBytesBlock* NewHostBytes(std::string_view content) noexcept;
// A new one-dimensional array block {1, count, count zero-filled slots of slotBytes}; null when memory runs out or
// the count does not fit the header.
void* NewHostArray(std::size_t count, std::size_t slotBytes) noexcept;

// Releases a block of the contract's allocator; null is ignored.
void FreeHostBlock(void* block) noexcept;

// True when `array` points to a well-formed array block header.
bool IsWellFormedArray(const void* array) noexcept;
// The element count of an array block; 0 for null or a malformed one.
std::size_t HostArrayCount(const void* array) noexcept;
// The first slot of an array block (after its header); null for null or a malformed one.
unsigned char* HostArraySlots(void* array) noexcept;
const unsigned char* HostArraySlots(const void* array) noexcept;
// The pointer in slot `index` of an array of pointers; null beyond the end.
void* HostArrayPointerAt(const void* array, std::size_t index) noexcept;

}  // namespace xt::host
