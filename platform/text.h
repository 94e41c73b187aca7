// Text: an owned, zero-terminated byte string in code page 936. Null and empty are the same value.
//
// Text is what crosses every boundary of the system (host calls, files, HTTP, JSON paths in the T form). Its block
// comes from the host-block allocator (platform/host_block.h), so a Text the host stores through an address argument
// can be adopted as it is and freed with the host's own call. Copying copies the bytes; a copy whose allocation
// fails is the empty Text. Not thread-safe for concurrent mutation of one object; distinct objects are independent.
#pragma once

#include <cstddef>
#include <string_view>

namespace xt {

class Text {
 public:
  // ---------------------------------------------------------------------------------------------------------------
  // Construction
  // ---------------------------------------------------------------------------------------------------------------
  Text() noexcept = default;
  // Copies `bytes` (which may hold zero bytes; the Text then ends at the first one for every C reader). A copy that
  // cannot be allocated leaves the empty Text.
  explicit Text(std::string_view bytes) noexcept;
  // Copies a zero-terminated string; null gives the empty Text.
  explicit Text(const char* zeroTerminated) noexcept;

  Text(const Text& other) noexcept;
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  ~Text();

  // Takes ownership of a zero-terminated block made by the host-block allocator (for example one the host stored
  // through a &Text argument). Null gives the empty Text.
  static Text Adopt(char* hostBlock) noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // Access
  // ---------------------------------------------------------------------------------------------------------------
  // Never null: the empty Text is "".
  const char* c_str() const noexcept { return data_ ? data_ : ""; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::string_view view() const noexcept { return {c_str(), size_}; }
  operator std::string_view() const noexcept { return view(); }

  // Gives up ownership of the block (null for the empty Text); free it with platform::HostBlockFree.
  char* Release() noexcept;

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  char* data_ = nullptr;  // host block holding size_ bytes and a terminator; null for the empty Text
  std::size_t size_ = 0;
};

}  // namespace xt
