#include "platform/codepage936.h"

#include <windows.h>

#include <climits>

namespace xt::platform {

namespace {
constexpr UINT kCodePage = 936;
// The Win32 calls take int lengths; longer texts go through in pieces that never split a double-byte character
// (GBK side) or a surrogate pair (wide side).
constexpr std::size_t kChunk = 1u << 28;

std::size_t GbkChunk(const char* gbk, std::size_t n) noexcept {
  if (n <= kChunk) return n;
  // Walk back to a position where a character starts. A character ends after every byte outside the lead range
  // 0x81..0xFE (a single byte, or a trail: a lead takes any following byte but 0x00), so from the last such byte
  // before the cut the lead-range bytes pair up; an odd count means the cut would split the last pair.
  std::size_t cut = kChunk;
  std::size_t k = cut;
  while (k > 0 && static_cast<unsigned char>(gbk[k - 1]) >= 0x81 && static_cast<unsigned char>(gbk[k - 1]) <= 0xFE) {
    --k;
  }
  if ((cut - k) % 2 == 1) --cut;
  return cut;
}

std::size_t WideChunk(const char16_t* wide, std::size_t n) noexcept {
  if (n <= kChunk) return n;
  std::size_t cut = kChunk;
  if (wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
  return cut;
}
}  // namespace

std::size_t GbkToWideLength(const char* gbk, std::size_t n) noexcept {
  std::size_t units = 0;
  while (n > 0) {
    std::size_t piece = GbkChunk(gbk, n);
    units += static_cast<std::size_t>(::MultiByteToWideChar(kCodePage, 0, gbk, static_cast<int>(piece), nullptr, 0));
    gbk += piece;
    n -= piece;
  }
  return units;
}

std::size_t GbkToWide(const char* gbk, std::size_t n, char16_t* wide) noexcept {
  std::size_t units = 0;
  while (n > 0) {
    std::size_t piece = GbkChunk(gbk, n);
    int written = ::MultiByteToWideChar(kCodePage, 0, gbk, static_cast<int>(piece),
                                        reinterpret_cast<wchar_t*>(wide + units), static_cast<int>(piece));
    units += static_cast<std::size_t>(written);
    gbk += piece;
    n -= piece;
  }
  return units;
}

std::size_t WideToGbkLength(const char16_t* wide, std::size_t n) noexcept {
  std::size_t bytes = 0;
  while (n > 0) {
    std::size_t piece = WideChunk(wide, n);
    bytes += static_cast<std::size_t>(::WideCharToMultiByte(kCodePage, 0, reinterpret_cast<const wchar_t*>(wide),
                                                            static_cast<int>(piece), nullptr, 0, nullptr, nullptr));
    wide += piece;
    n -= piece;
  }
  return bytes;
}

std::size_t WideToGbk(const char16_t* wide, std::size_t n, char* gbk) noexcept {
  std::size_t bytes = 0;
  while (n > 0) {
    std::size_t piece = WideChunk(wide, n);
    int written = ::WideCharToMultiByte(kCodePage, 0, reinterpret_cast<const wchar_t*>(wide), static_cast<int>(piece),
                                        gbk + bytes, static_cast<int>(piece * 2), nullptr, nullptr);
    bytes += static_cast<std::size_t>(written);
    wide += piece;
    n -= piece;
  }
  return bytes;
}

}  // namespace xt::platform
