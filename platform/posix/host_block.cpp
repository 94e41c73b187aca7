#include "platform/host_block.h"

#include <cstdlib>

#include "platform/fault_injection.h"

namespace xt::platform {

void* HostBlockAlloc(std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return std::calloc(1, bytes == 0 ? 1 : bytes);
}

void HostBlockFree(void* block) noexcept { std::free(block); }

}  // namespace xt::platform
