/*
 * Hands out blocks from the process heap, so either allocator's result can be resized or freed
 * here; a size of 0 becomes 1.
 */
#include "platform/host_block.h"

#include <windows.h>

#include "platform/fault_injection.h"

namespace xt::platform {

void* HostBlockAlloc(std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
}

void* HostBlockAllocUninitialised(std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return ::HeapAlloc(::GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}

// A null result leaves the old block valid and still to be freed; bytes gained by growing are not
// zeroed.
void* HostBlockResize(void* block, std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return ::HeapReAlloc(::GetProcessHeap(), 0, block, bytes == 0 ? 1 : bytes);
}

void HostBlockFree(void* block) noexcept {
  if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

}  // namespace xt::platform
