/*
 * Encodes text as UTF-8: Utf16ToUtf8 joins surrogate pairs and hands each code point to
 * AppendUtf8, which chooses the byte count.
 */
#include "platform/utf8.h"

namespace xt::platform {

void AppendUtf8(std::string& out, char32_t codePoint) {
  char32_t c = codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ? 0xFFFD : codePoint;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3 / 2 + 1);
  for (std::size_t k = 0; k < utf16.size(); ++k) {
    char32_t unit = utf16[k];
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < utf16.size() && utf16[k + 1] >= 0xDC00 && utf16[k + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The ++k consumes the low half, which
      // would otherwise come out again as U+FFFD.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[++k] - 0xDC00);
    }
    AppendUtf8(out, unit);  // a lone surrogate comes out as U+FFFD
  }
  return out;
}

}  // namespace xt::platform
