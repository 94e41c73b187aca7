// The walk both systems' code page 936 converters share (host/system/<system>/host_system.cpp): ASCII passes as it
// is, every other character goes to the system's converter on its own, and what the system leaves undefined, a code
// of the user-defined areas and a private-use character come out alike on both, as host_system.h says. Internal to
// the host's seam; header only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xt::host::system::detail {

inline bool IsPrivateUse(char32_t c) noexcept { return c >= 0xE000 && c <= 0xF8FF; }
inline bool IsLeadByte(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }
inline bool IsTrailByte(unsigned char b) noexcept { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// `decodeOne(bytes)` converts one character's bytes (one, or a lead and a trail byte) to its UTF-16 unit, or nothing
// when the system refuses them.
template <typename DecodeOne>
std::u16string DecodeByCharacter(std::string_view cp936, DecodeOne decodeOne) {
  std::u16string out;
  out.reserve(cp936.size());
  for (std::size_t k = 0; k < cp936.size();) {
    auto b = static_cast<unsigned char>(cp936[k]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++k;
      continue;
    }
    std::size_t length = IsLeadByte(b) && k + 1 < cp936.size() ? 2 : 1;
    std::optional<char16_t> unit = decodeOne(cp936.substr(k, length));
    if (!unit) {
      // A lead byte and a trail byte are one character the code page leaves undefined; a lead byte without a trail
      // byte is one of its own.
      bool pair = length == 2 && IsTrailByte(static_cast<unsigned char>(cp936[k + 1]));
      out += u'\uFFFD';
      k += pair ? 2 : 1;
      continue;
    }
    out += IsPrivateUse(*unit) ? u'\uFFFD' : *unit;
    k += length;
  }
  return out;
}

// `encodeOne(unit)` converts one UTF-16 unit (neither ASCII, a surrogate nor private use) to its bytes, or nothing
// when the code page has no form of its own for it.
template <typename EncodeOne>
std::string EncodeByCharacter(std::u16string_view utf16, bool* lossless, EncodeOne encodeOne) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t unit : utf16) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    std::optional<std::string> bytes;
    if (!surrogate && !IsPrivateUse(unit)) bytes = encodeOne(unit);
    if (!bytes) {
      out += '?';
      if (lossless) *lossless = false;
      continue;
    }
    out += *bytes;
  }
  return out;
}

}  // namespace xt::host::system::detail
