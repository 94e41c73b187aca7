/*
 * Converts texts between code page 936, UTF-8 and UTF-16, with UTF-16 as the step between the
 * other two. One decoder reads UTF-8 for both the conversions and the validity check, so they
 * agree on what is malformed. No state is kept between calls.
 */
#include "host/text_convert.h"

#include <cstdint>

#include "host/system/host_system.h"
#include "platform/utf8.h"

namespace xt::host {

namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point (U+FFFD for a malformed sequence) and advances `i`.
char32_t DecodeUtf8(std::string_view s, std::size_t& i, bool* valid) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) {
    ++i;
    return b;
  }
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, cp = b & 0x1F, minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, cp = b & 0x0F, minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, cp = b & 0x07, minimum = 0x10000;
  } else {
    ++i;
    if (valid) *valid = false;
    return 0xFFFD;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) break;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // A broken sequence skips its lead byte and the continuation bytes that matched: for E4 BD 41, k
  // stops at 2 and the next call starts at 41. `minimum` catches overlong forms such as E0 80 80,
  // which decodes to 0.
  if (k <= need || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    i += k;
    if (valid) *valid = false;
    return 0xFFFD;
  }
  i += need + 1;
  return cp;
}

}  // namespace

std::string Cp936ToUtf8(std::string_view cp936) { return Utf16ToUtf8(system::Cp936ToUtf16(cp936)); }

std::string Utf16ToUtf8(std::u16string_view wide) { return platform::Utf16ToUtf8(wide); }

namespace {
std::u16string ToUtf16(std::string_view utf8, bool* valid) {
  std::u16string wide;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  wide.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i, valid);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
      cp -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (cp >> 10));
      wide += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      wide += static_cast<char16_t>(cp);
    }
  }
  return wide;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16(utf8, nullptr); }

std::string Utf8ToCp936(std::string_view utf8, bool* lossless) {
  bool exact = true;
  std::u16string wide = ToUtf16(utf8, &exact);
  std::string out = system::Utf16ToCp936(wide, &exact);
  // A character that came out as something else (or as "?") does not convert back to itself.
  if (exact && system::Cp936ToUtf16(out) != wide) exact = false;
  if (lossless) *lossless = exact;
  return out;
}

// Checks only the byte pattern, not whether the code page defines the pair. C4 E3 passes; a lone
// C4 at the end does not.
bool IsWellFormedCp936(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b <= 0x80) continue;
    if (b == 0xFF || i + 1 >= bytes.size()) return false;
    auto t = static_cast<unsigned char>(bytes[++i]);
    if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
  }
  return true;
}

bool IsWellFormedUtf8(std::string_view bytes) noexcept { return FirstMalformedUtf8(bytes) == std::string_view::npos; }

std::size_t FirstMalformedUtf8(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t start = i;
    bool valid = true;
    // The flag decides, not the returned code point: a correctly encoded U+FFFD (EF BF BD) is
    // valid input.
    DecodeUtf8(bytes, i, &valid);
    if (!valid) return start;
  }
  return std::string_view::npos;
}

}  // namespace xt::host
