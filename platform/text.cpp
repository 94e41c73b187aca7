/*
 * Gives Text its ownership rules: copies go through CopyBlock, while moves, Adopt and Release hand
 * the block over as it is. Each path leaves data_ null exactly when size_ is 0, so the empty value
 * has a single form.
 */
#include "platform/text.h"

#include <cstring>
#include <utility>

#include "platform/host_block.h"

namespace xt {

namespace {
// A host block holding a copy of the bytes and a terminator; null when empty or on allocation failure.
char* CopyBlock(const char* bytes, std::size_t n) noexcept {
  if (n == 0) return nullptr;
  // With this n, n + 1 would wrap to 0 and memcpy would overrun the block.
  if (n == static_cast<std::size_t>(-1)) return nullptr;
  auto* block = static_cast<char*>(platform::HostBlockAlloc(n + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, bytes, n);
  block[n] = '\0';
  return block;
}
}  // namespace

Text::Text(std::string_view bytes) noexcept : data_(CopyBlock(bytes.data(), bytes.size())) {
  // A failed copy must also get size 0, or view() would reach past the "" from c_str().
  size_ = data_ ? bytes.size() : 0;
}

Text::Text(const char* zeroTerminated) noexcept
    : Text(zeroTerminated ? std::string_view(zeroTerminated) : std::string_view()) {}

Text::Text(const Text& other) noexcept : Text(other.view()) {}

Text::Text(Text&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Text& Text::operator=(const Text& other) noexcept {
  // The move frees the old block; if the copy failed, this Text becomes empty.
  if (this != &other) *this = Text(other);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    platform::HostBlockFree(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Text::~Text() { platform::HostBlockFree(data_); }

Text Text::Adopt(char* hostBlock) noexcept {
  Text text;
  if (hostBlock == nullptr) return text;
  std::size_t n = std::strlen(hostBlock);
  // The empty Text owns no block, so this one is freed here.
  if (n == 0) {
    platform::HostBlockFree(hostBlock);
    return text;
  }
  text.data_ = hostBlock;
  text.size_ = n;
  return text;
}

char* Text::Release() noexcept {
  size_ = 0;
  return std::exchange(data_, nullptr);
}

}  // namespace xt
