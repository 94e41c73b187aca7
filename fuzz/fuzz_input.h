// Fuzz input to UTF-16: ASCII bytes stay as they are, so the grammar's structural characters are easy to reach,
// and the other byte values pick units that matter to the library: CJK, surrogates, units whose low byte is a
// structural character, the zero character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xt::json::fuzz {

inline std::u16string WideInput(const uint8_t* data, std::size_t size) {
  static const char16_t kUnits[16] = {0x4E2D, 0xD83D, 0xDE00, 0x015B, 0x015D, 0x017B, 0x017D, 0x012E,
                                      0x0122, 0x0127, 0x015C, 0xFFFF, 0x00E6, 0x3000, 0x0000, 0xDC00};
  std::u16string text;
  text.reserve(size + 1);
  for (std::size_t k = 0; k < size; ++k) text.push_back(data[k] < 0x80 ? data[k] : kUnits[data[k] & 15]);
  return text;
}

}  // namespace xt::json::fuzz
