/*
 * Keeps UTF-16 text in one zero-terminated byte block; while there is no block, the accessors hand
 * out an empty literal instead.
 */
#include "json/wide_text.h"

#include <cstring>

namespace xt::json {

WideText::WideText(std::u16string_view text) noexcept {
  std::size_t n = 0;
  while (n < text.size() && text[n] != 0) ++n;
  // The bound keeps (n + 1) * 2 within kMaxLength; three characters take 8 bytes, the last two
  // being the zero terminator.
  if (n == 0 || n > xt::Bytes::kMaxLength / 2 - 1) return;
  bytes_ = xt::Bytes::Zeroed((n + 1) * 2);
  if (bytes_.size() == (n + 1) * 2) std::memcpy(bytes_.data(), text.data(), n * 2);
}

std::u16string_view WideText::view() const noexcept {
  if (bytes_.size() < 2) return u"";
  return {reinterpret_cast<const char16_t*>(bytes_.data()), size()};
}

const char16_t* WideText::c_str() const noexcept {
  return bytes_.size() < 2 ? u"" : reinterpret_cast<const char16_t*>(bytes_.data());
}

xt::Bytes WideText::ToBytes() const noexcept {
  if (bytes_.size() >= 2) return bytes_;
  return xt::Bytes::Zeroed(2);
}

}  // namespace xt::json
