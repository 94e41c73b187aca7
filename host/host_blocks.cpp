/*
 * Allocates blocks through the system seam and reads array blocks back through one header check.
 * ReadHeader decides whether an array is well formed and yields its header length and element
 * count; the count, slot and pointer readers go through it, so they agree on what is malformed. No
 * state is kept here: a new block belongs to the caller, who gives it back with FreeHostBlock.
 */
#include "host/host_blocks.h"

#include <cstdint>
#include <cstring>

#include "host/system/host_system.h"

namespace xt::host {

namespace {

constexpr int32_t kMaxDimensions = 64;
constexpr uint64_t kMaxElements = 0x7FFFFFFF;

int32_t WordAt(const void* block, std::size_t index) noexcept {
  int32_t word = 0;
  std::memcpy(&word, static_cast<const unsigned char*>(block) + 4 * index, sizeof word);
  return word;
}

// The header's length in bytes and the element count; false for a malformed header.
bool ReadHeader(const void* array, std::size_t* headerBytes, uint64_t* count) noexcept {
  if (array == nullptr) return false;
  int32_t dimensions = WordAt(array, 0);
  if (dimensions <= 0 || dimensions > kMaxDimensions) return false;
  uint64_t product = 1;
  for (int32_t k = 1; k <= dimensions; ++k) {
    int32_t size = WordAt(array, static_cast<std::size_t>(k));
    if (size < 0) return false;
    // Both factors are at most 2^31 - 1, so the 64-bit product cannot overflow before the check
    // below. The words {2, 3, 5} give a count of 15 and a header of 12 bytes; a size of 0 gives an
    // empty but well-formed array.
    product *= static_cast<uint64_t>(size);
    if (product > kMaxElements) return false;
  }
  *headerBytes = 4 * (1 + static_cast<std::size_t>(dimensions));
  *count = product;
  return true;
}

}  // namespace

void* NewHostBlock(std::size_t bytes) noexcept { return system::AllocateHostBlock(bytes); }

char* NewHostText(std::string_view text) noexcept {
  auto* block = static_cast<char*>(system::AllocateHostBlock(text.size() + 1));  // zero-filled: terminated
  if (block != nullptr && !text.empty()) std::memcpy(block, text.data(), text.size());
  return block;
}

XtBytesBlock* NewHostBytes(std::string_view content) noexcept {
  auto* block = static_cast<XtBytesBlock*>(system::AllocateHostBlock(sizeof(XtBytesBlock) + content.size()));
  if (block == nullptr) return nullptr;
  block->one = 1;
  block->length = static_cast<int32_t>(content.size());
  if (!content.empty()) std::memcpy(block + 1, content.data(), content.size());
  return block;
}

void* NewHostArray(std::size_t count, std::size_t slotBytes) noexcept {
  // The zero test must come before the division, which in turn keeps 8 + count * slotBytes from
  // wrapping round to a small allocation.
  if (count > kMaxElements || slotBytes == 0 || count > (SIZE_MAX - 8) / slotBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(system::AllocateHostBlock(8 + count * slotBytes));
  if (block == nullptr) return nullptr;
  const int32_t header[2] = {1, static_cast<int32_t>(count)};
  std::memcpy(block, header, sizeof header);
  return block;
}

void FreeHostBlock(void* block) noexcept { system::FreeHostBlock(block); }

bool IsWellFormedArray(const void* array) noexcept {
  std::size_t header = 0;
  uint64_t count = 0;
  return ReadHeader(array, &header, &count);
}

std::size_t HostArrayCount(const void* array) noexcept {
  std::size_t header = 0;
  uint64_t count = 0;
  return ReadHeader(array, &header, &count) ? static_cast<std::size_t>(count) : 0;
}

const unsigned char* HostArraySlots(const void* array) noexcept {
  std::size_t header = 0;
  uint64_t count = 0;
  return ReadHeader(array, &header, &count) ? static_cast<const unsigned char*>(array) + header : nullptr;
}

unsigned char* HostArraySlots(void* array) noexcept {
  // The cast to const void* selects the other overload; without it this function would call itself
  // endlessly.
  return const_cast<unsigned char*>(HostArraySlots(static_cast<const void*>(array)));
}

void* HostArrayPointerAt(const void* array, std::size_t index) noexcept {
  // A null or malformed array counts 0 elements, so this test also ensures that HostArraySlots
  // below does not return null.
  if (index >= HostArrayCount(array)) return nullptr;
  void* element = nullptr;
  std::memcpy(&element, HostArraySlots(array) + index * sizeof(void*), sizeof element);
  return element;
}

}  // namespace xt::host
