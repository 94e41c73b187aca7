#include "platform/host_block.h"

#include <cstdlib>
#include <cstring>

#include "platform/fault_injection.h"

namespace xt::platform {

void* HostBlockAlloc(std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  // malloc and memset rather than calloc: glibc's calloc never serves from the per-thread cache, so every small
  // block (each Text a host call returns) would take the allocator's slow path. The empty asm keeps the compiler
  // from fusing the two back into calloc. The block is zero-filled either way.
  std::size_t size = bytes == 0 ? 1 : bytes;
  void* block = std::malloc(size);
  __asm__("" : "+r"(block));
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void* HostBlockAllocUninitialised(std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* HostBlockResize(void* block, std::size_t bytes) noexcept {
  if (ShouldFailAllocation()) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void HostBlockFree(void* block) noexcept { std::free(block); }

}  // namespace xt::platform
