#include "host/mistaken_utf8.h"

#include <cstdint>

#include "host/text_convert.h"

namespace xt::host {

namespace {

// The characters a Chinese text written in UTF-8 is made of, beyond ASCII: CJK radicals, punctuation, kana and
// unified ideographs (U+2E80 to U+9FFF), Hangul syllables, compatibility ideographs, full-width and half-width forms,
// and the ideographs of the supplementary planes.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// A quoted excerpt of UTF-8 text: at most `most` characters, control characters escaped.
std::string Quote(std::string_view utf8, std::size_t most) {
  std::string out = "\"";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if ((b & 0xC0) != 0x80 && characters++ == most) {
      out += "…";
      break;
    }
    if (b < 0x20 || b == '"' || b == '\\') {
      static const char digits[] = "0123456789ABCDEF";
      out += b == '"' ? "\\\"" : b == '\\' ? "\\\\" : std::string("\\x") + digits[b >> 4] + digits[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

}  // namespace

bool LooksLikeUtf8(std::string_view bytes) noexcept {
  bool cjk = false;
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto t = static_cast<unsigned char>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are no UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    cjk |= length >= 3 && IsCjk(c);
    i += length;
  }
  return cjk;
}

std::string DescribeMistakenUtf8(std::string_view bytes) {
  return Quote(bytes, 24) + " in UTF-8, which a host reads as " + Quote(Cp936ToUtf8(bytes), 24);
}

}  // namespace xt::host
