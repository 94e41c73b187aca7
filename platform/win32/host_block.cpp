#include "platform/host_block.h"

#include <windows.h>

#include "platform/fault_injection.h"

namespace xt::platform {

void* HostBlockAlloc(std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
}

void HostBlockFree(void* block) noexcept {
  if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

}  // namespace xt::platform
