// WideText: an owned UTF-16 text, the result type of the JSON library's W operations.
//
// It holds the WideBytes form the library speaks on its wide side: an xt::Bytes block with the UTF-16LE characters
// followed by one zero character. The empty text holds no block at all; ToBytes() still gives the exact WideBytes
// form (a block of two zero bytes). Copying copies the characters; a copy that cannot be allocated is the empty
// text. Not thread-safe for concurrent mutation of one object; distinct objects are independent.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/bytes.h"

namespace xt::json {

class WideText {
 public:
  WideText() noexcept = default;
  // Copies the characters up to the first zero character.
  explicit WideText(std::u16string_view text) noexcept;

  // The characters, without the terminator; never null (the empty text is u"").
  std::u16string_view view() const noexcept;
  const char16_t* c_str() const noexcept;
  std::size_t size() const noexcept { return bytes_.size() >= 2 ? bytes_.size() / 2 - 1 : 0; }
  bool empty() const noexcept { return size() == 0; }
  operator std::u16string_view() const noexcept { return view(); }

  // The WideBytes block: characters and a zero character (the empty Bytes when the text is empty).
  const xt::Bytes& bytes() const noexcept { return bytes_; }
  // A copy in the exact WideBytes form, the empty text included ({1, 2, 0, 0}); empty Bytes only when the copy
  // cannot be allocated.
  xt::Bytes ToBytes() const noexcept;

  friend bool operator==(const WideText& a, const WideText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const WideText& a, std::u16string_view b) noexcept { return a.view() == b; }

 private:
  friend class WideTextBuilder;
  xt::Bytes bytes_;
};

}  // namespace xt::json
