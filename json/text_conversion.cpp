/*
 * Converts text between code page 936 and UTF-16, with a shortcut for pure ASCII, where each byte
 * is one unit. Other text goes through the platform's table functions, measured first when a heap
 * block is needed. A WideArgument exposes one buffer through several views, which stay valid only
 * while the object lives, or for wide input while the caller's text does.
 */
#include "json/text_conversion.h"

#include <cstring>

#include "platform/codepage936.h"
#include "platform/host_block.h"

namespace xt::json::detail {

WideArgument::WideArgument(std::string_view gbk) noexcept {
  // One pass finds the end (the first zero byte) and whether the text is ASCII, which widens without a table: the
  // common case of paths and keys.
  std::size_t n = 0;
  // The OR of all bytes has its top bit set exactly when at least one byte is 0x80 or more.
  unsigned highBits = 0;
  for (; n < gbk.size(); ++n) {
    auto b = static_cast<unsigned char>(gbk[n]);
    if (b == 0) break;
    highBits |= b;
  }
  std::size_t ascii = (highBits & 0x80) ? 0 : n;
  char16_t* out = inline_;
  std::size_t units;
  if (ascii == n && n <= kInlineChars) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<char16_t>(static_cast<unsigned char>(gbk[k]));
    units = n;
  } else if (n <= kInlineChars) {
    units = platform::GbkToWide(gbk.data(), n, out);  // never more units than bytes: one pass, on the stack
  } else {
    units = ascii == n ? n : platform::GbkToWideLength(gbk.data(), n);
    // Keeps (units + 1) * 2 from wrapping to a small allocation.
    if (units > (SIZE_MAX / sizeof(char16_t)) - 1) {
      ok_ = false;
      return;
    }
    block_ = static_cast<char16_t*>(platform::HostBlockAlloc((units + 1) * sizeof(char16_t)));
    if (block_ == nullptr) {
      ok_ = false;
      return;
    }
    out = block_;
    if (ascii == n) {
      for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<char16_t>(static_cast<unsigned char>(gbk[k]));
    } else {
      units = platform::GbkToWide(gbk.data(), n, out);
    }
  }
  // The zero lies outside view_ but inside parseInput_: "ab" gives a view of 2 units and parser
  // input of 3. The inline buffer has one unit beyond kInlineChars for it.
  out[units] = 0;
  view_ = std::u16string_view(out, units);
  path_ = view_;
  parseInput_ = std::u16string_view(out, units + 1);
}

// Nothing is copied. For the units a, 0, b the view has 1 unit while parseInput_ keeps all 3.
WideArgument::WideArgument(std::u16string_view wide) noexcept : parseInput_(wide) {
  std::size_t n = 0;
  while (n < wide.size() && wide[n] != 0) ++n;
  view_ = wide.substr(0, n);
  path_ = view_;
}

void WideArgument::FreeBlock() noexcept { platform::HostBlockFree(block_); }

xt::Text GbkText(std::u16string_view wide) noexcept {
  if (wide.empty()) return xt::Text();
  std::size_t ascii = 0;
  while (ascii < wide.size() && wide[ascii] < 0x80) ++ascii;
  std::size_t bytes = ascii == wide.size() ? wide.size() : platform::WideToGbkLength(wide.data(), wide.size());
  // SIZE_MAX is the length function's failure value; unchecked, the + 1 below would wrap to 0.
  if (bytes == SIZE_MAX) return xt::Text();
  auto* block = static_cast<char*>(platform::HostBlockAlloc(bytes + 1));
  if (block == nullptr) return xt::Text();
  if (ascii == wide.size()) {
    for (std::size_t k = 0; k < bytes; ++k) block[k] = static_cast<char>(wide[k]);
  } else {
    bytes = platform::WideToGbk(wide.data(), wide.size(), block);
  }
  block[bytes] = 0;
  return xt::Text::Adopt(block);
}

WideText WideFromAscii(std::string_view ascii) noexcept {
  char16_t small[64];
  if (ascii.size() <= 64) {
    for (std::size_t k = 0; k < ascii.size(); ++k) small[k] = static_cast<char16_t>(static_cast<unsigned char>(ascii[k]));
    return WideText(std::u16string_view(small, ascii.size()));
  }
  auto* block = static_cast<char16_t*>(platform::HostBlockAlloc(ascii.size() * sizeof(char16_t)));
  if (block == nullptr) return WideText();
  for (std::size_t k = 0; k < ascii.size(); ++k) block[k] = static_cast<char16_t>(static_cast<unsigned char>(ascii[k]));
  // The temporary block is freed right after this, so WideText must hold its own copy of the
  // units.
  WideText text(std::u16string_view(block, ascii.size()));
  platform::HostBlockFree(block);
  return text;
}

}  // namespace xt::json::detail
