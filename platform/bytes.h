// Bytes: an owned host-visible block {int32 1, int32 n, n bytes}. Null and the block {1, 0} are the same value.
//
// The block comes from the host-block allocator (platform/host_block.h), so Bytes the host stores through a &Bytes
// argument can be adopted and freed with the host's own call, and Block() can be handed to the host as it is.
// A length is a signed 32-bit value: Bytes never hold more than INT32_MAX bytes. A copy or construction that cannot
// be allocated leaves the empty Bytes (check size() where that matters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract/host_contract.h"

namespace xt {

class Bytes {
 public:
  // Largest length a block can describe.
  static constexpr std::size_t kMaxLength = 0x7FFFFFFF;

  Bytes() noexcept = default;
  // Copies n bytes; n > kMaxLength or a failed allocation gives the empty Bytes.
  Bytes(const void* data, std::size_t n) noexcept;
  explicit Bytes(std::string_view bytes) noexcept : Bytes(bytes.data(), bytes.size()) {}

  Bytes(const Bytes& other) noexcept;
  Bytes(Bytes&& other) noexcept;
  Bytes& operator=(const Bytes& other) noexcept;
  Bytes& operator=(Bytes&& other) noexcept;
  ~Bytes();

  // A zero-filled Bytes of n bytes (n > kMaxLength or a failed allocation: empty).
  static Bytes Zeroed(std::size_t n) noexcept;
  // Copies a host's block; null, a negative length or a length of 0 gives the empty Bytes.
  static Bytes CopyOfBlock(const XtBytesBlock* block) noexcept;
  // Takes ownership of a block made by the host-block allocator. Null gives the empty Bytes; a block with a negative
  // length is freed and gives the empty Bytes.
  static Bytes Adopt(XtBytesBlock* block) noexcept;

  const unsigned char* data() const noexcept;
  unsigned char* data() noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(data()), size()}; }

  // The block (null for empty Bytes that hold none).
  const XtBytesBlock* Block() const noexcept { return block_; }
  // Gives up ownership of the block (null when there is none); free it with platform::HostBlockFree.
  XtBytesBlock* Release() noexcept;
  // Gives up ownership of a block that always exists: the empty Bytes become a new {1, 0} block. Null only when
  // that block cannot be allocated.
  XtBytesBlock* ReleaseAsBlock() noexcept;

  friend bool operator==(const Bytes& a, const Bytes& b) noexcept { return a.view() == b.view(); }

 private:
  XtBytesBlock* block_ = nullptr;
};

}  // namespace xt
