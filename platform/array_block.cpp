/*
 * Builds, reads and frees array blocks: an int32_t dimension count, one int32_t size per
 * dimension, then the element slots. The readers parse the header through ReadHeader, whose limits
 * NewArrayBlock mirrors, so a block built here can be read back. A null or malformed block counts
 * as having no elements.
 */
#include "platform/array_block.h"

#include <cstring>
#include <limits>

#include "platform/host_block.h"

namespace xt::platform {

namespace {
constexpr std::size_t kMaxDimensions = 64;  // more is no array any host makes; treated as malformed

// Header size and element count of a block; false for a malformed header.
bool ReadHeader(const void* block, std::size_t* headerBytes, std::size_t* count) noexcept {
  if (block == nullptr) return false;
  int32_t d = 0;
  std::memcpy(&d, block, sizeof d);
  if (d <= 0 || static_cast<std::size_t>(d) > kMaxDimensions) return false;
  std::size_t product = 1;
  const auto* sizes = static_cast<const unsigned char*>(block) + sizeof(int32_t);
  for (int32_t k = 0; k < d; ++k) {
    int32_t size = 0;
    std::memcpy(&size, sizes + k * sizeof(int32_t), sizeof size);
    if (size < 0) return false;
    // Dividing first keeps the product within int32_t without overflowing on the way: for sizes
    // 65536 and 32768 the test is 65536 > 65535, so the header is refused. A zero size skips the
    // division and makes the count 0.
    if (size != 0 && product > std::numeric_limits<int32_t>::max() / static_cast<std::size_t>(size)) return false;
    product *= static_cast<std::size_t>(size);
  }
  *headerBytes = sizeof(int32_t) * (1 + static_cast<std::size_t>(d));
  *count = product;
  return true;
}
}  // namespace

void* NewArrayBlock(std::initializer_list<int32_t> sizes, std::size_t slotBytes) noexcept {
  if (sizes.size() == 0 || sizes.size() > kMaxDimensions || slotBytes == 0) return nullptr;
  std::size_t count = 1;
  for (int32_t size : sizes) {
    if (size < 0) return nullptr;
    if (size != 0 && count > std::numeric_limits<int32_t>::max() / static_cast<std::size_t>(size)) return nullptr;
    count *= static_cast<std::size_t>(size);
  }
  std::size_t header = sizeof(int32_t) * (1 + sizes.size());
  // Matters where size_t has 32 bits: 600000000 slots of 8 bytes pass the count limit above, but
  // their byte size would wrap around.
  if (count > (std::numeric_limits<std::size_t>::max() - header) / slotBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(HostBlockAlloc(header + count * slotBytes));
  if (block == nullptr) return nullptr;
  int32_t d = static_cast<int32_t>(sizes.size());
  std::memcpy(block, &d, sizeof d);
  std::size_t k = 1;
  for (int32_t size : sizes) std::memcpy(block + sizeof(int32_t) * k++, &size, sizeof size);
  return block;
}

void* NewEmptyArrayBlock() noexcept { return NewArrayBlock({0}, sizeof(void*)); }

std::size_t ArrayElementCount(const void* block) noexcept {
  std::size_t header = 0, count = 0;
  return ReadHeader(block, &header, &count) ? count : 0;
}

unsigned char* ArraySlots(void* block) noexcept {
  std::size_t header = 0, count = 0;
  if (!ReadHeader(block, &header, &count) || count == 0) return nullptr;
  return static_cast<unsigned char*>(block) + header;
}

void* ArrayPointerAt(const void* block, std::size_t index) noexcept {
  std::size_t header = 0, count = 0;
  if (!ReadHeader(block, &header, &count) || index >= count) return nullptr;
  void* element = nullptr;
  // The slot is read as a pointer whatever slotBytes the block was made with, so this fits only
  // blocks with pointer-sized slots.
  std::memcpy(&element, static_cast<const unsigned char*>(block) + header + index * sizeof(void*), sizeof element);
  return element;
}

void FreeArrayBlock(void* block, void (*releaseElement)(void* element)) noexcept {
  if (block == nullptr) return;
  if (releaseElement != nullptr) {
    // Elements go first, since their pointers live in the block. A malformed header gives a count
    // of 0, so no element is released, but the block itself is still freed.
    std::size_t count = ArrayElementCount(block);
    for (std::size_t k = 0; k < count; ++k) {
      if (void* element = ArrayPointerAt(block, k)) releaseElement(element);
    }
  }
  HostBlockFree(block);
}

}  // namespace xt::platform
