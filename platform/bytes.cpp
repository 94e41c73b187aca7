/*
 * Gives one owning pointer to a host-visible block the semantics of a value. New content is
 * allocated through NewBlock and existing blocks come in through Adopt, so the pointer is either
 * null or leads to a block of positive length. A failed allocation therefore shows as size 0, and
 * Release or ReleaseAsBlock ends the ownership.
 */
#include "platform/bytes.h"

#include <cstring>
#include <utility>

#include "platform/host_block.h"

namespace xt {

namespace {
constexpr std::size_t kHeader = sizeof(XtBytesBlock);

unsigned char* DataOf(XtBytesBlock* block) noexcept { return reinterpret_cast<unsigned char*>(block) + kHeader; }
const unsigned char* DataOf(const XtBytesBlock* block) noexcept {
  return reinterpret_cast<const unsigned char*>(block) + kHeader;
}

// A block of n bytes with its header filled; the data is zero-filled. Null for n == 0, n too large or failure.
XtBytesBlock* NewBlock(std::size_t n) noexcept {
  // The upper bound keeps the cast to int32_t below exact. A length of 0 gets no block, so the
  // empty value is held as null.
  if (n == 0 || n > Bytes::kMaxLength) return nullptr;
  auto* block = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(kHeader + n));
  if (block == nullptr) return nullptr;
  block->one = 1;
  block->length = static_cast<int32_t>(n);
  return block;
}
}  // namespace

Bytes::Bytes(const void* data, std::size_t n) noexcept : block_(NewBlock(n)) {
  // Also skipped for n == 0, where data may be null.
  if (block_ != nullptr) std::memcpy(DataOf(block_), data, n);
}

Bytes::Bytes(const Bytes& other) noexcept : Bytes(other.data(), other.size()) {}

Bytes::Bytes(Bytes&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

Bytes& Bytes::operator=(const Bytes& other) noexcept {
  // The copy is made before the old block is freed. If it cannot be allocated, this object ends up
  // empty and does not keep its old content.
  if (this != &other) *this = Bytes(other);
  return *this;
}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  // Without this check a self-move would free the block and then store its dangling pointer again.
  if (this != &other) {
    platform::HostBlockFree(block_);
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

Bytes::~Bytes() { platform::HostBlockFree(block_); }

Bytes Bytes::Zeroed(std::size_t n) noexcept {
  Bytes bytes;
  bytes.block_ = NewBlock(n);
  return bytes;
}

Bytes Bytes::CopyOfBlock(const XtBytesBlock* block) noexcept {
  if (block == nullptr || block->length <= 0) return Bytes();
  return Bytes(DataOf(block), static_cast<std::size_t>(block->length));
}

Bytes Bytes::Adopt(XtBytesBlock* block) noexcept {
  Bytes bytes;
  if (block == nullptr) return bytes;
  // A length of 0 is freed here too, which keeps the rule that a held block has content.
  if (block->length <= 0) {
    platform::HostBlockFree(block);
    return bytes;
  }
  bytes.block_ = block;
  return bytes;
}

const unsigned char* Bytes::data() const noexcept {
  // Gives the empty value a real address, so that view() never carries a null pointer; the
  // non-const overload returns null instead.
  static const unsigned char kNothing = 0;
  return block_ ? DataOf(block_) : &kNothing;
}

unsigned char* Bytes::data() noexcept { return block_ ? DataOf(block_) : nullptr; }

std::size_t Bytes::size() const noexcept { return block_ ? static_cast<std::size_t>(block_->length) : 0; }

XtBytesBlock* Bytes::Release() noexcept { return std::exchange(block_, nullptr); }

XtBytesBlock* Bytes::ReleaseAsBlock() noexcept {
  if (block_ != nullptr) return Release();
  auto* block = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(kHeader));
  if (block != nullptr) {
    block->one = 1;
    block->length = 0;
  }
  return block;
}

}  // namespace xt
