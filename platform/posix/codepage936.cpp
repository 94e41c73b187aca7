// PLACEHOLDER until the generated table lands: ASCII only, every other byte or unit becomes "?".
#include "platform/codepage936.h"

namespace xt::platform {

std::size_t GbkToWideLength(const char* gbk, std::size_t n) noexcept {
  std::size_t units = 0;
  for (std::size_t k = 0; k < n; ++k, ++units) {
    auto b = static_cast<unsigned char>(gbk[k]);
    if (b >= 0x81 && b <= 0xFE && k + 1 < n) ++k;
  }
  return units;
}

std::size_t GbkToWide(const char* gbk, std::size_t n, char16_t* wide) noexcept {
  std::size_t units = 0;
  for (std::size_t k = 0; k < n; ++k) {
    auto b = static_cast<unsigned char>(gbk[k]);
    if (b < 0x80) {
      wide[units++] = b;
    } else {
      if (b >= 0x81 && b <= 0xFE && k + 1 < n) ++k;
      wide[units++] = u'?';
    }
  }
  return units;
}

std::size_t WideToGbkLength(const char16_t*, std::size_t n) noexcept { return n; }

std::size_t WideToGbk(const char16_t* wide, std::size_t n, char* gbk) noexcept {
  for (std::size_t k = 0; k < n; ++k) gbk[k] = wide[k] < 0x80 ? static_cast<char>(wide[k]) : '?';
  return n;
}

}  // namespace xt::platform
