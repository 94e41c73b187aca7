// The code page 936 table of the posix codec: what MultiByteToWideChar and WideCharToMultiByte (code page 936, no
// flags) give for every code, measured under Wine by tools/windows_reference (see generate.sh there) and embedded
// from codepage936_table.bin at build time.
#pragma once

#include <cstdint>

namespace xt::platform::detail {

struct CodePage936Table {
  char magic[8];     // "XTCP936"
  uint32_t version;  // 1
  uint32_t reserved;
  // The unit a byte converts to on its own (for a lead byte: when it ends the text).
  uint16_t single[256];
  // The unit that lead byte 0x81 + i followed by byte j converts to, both consumed; 0 when the lead converts on its
  // own (to single[lead]) and byte j is read again as the start of the next character.
  uint16_t pair[126][256];
  // The bytes a UTF-16 unit converts to: below 0x100 one byte, otherwise a lead byte (high) and a trail byte (low).
  uint16_t encode[65536];
};

inline constexpr unsigned kFirstLeadByte = 0x81;
inline constexpr unsigned kLastLeadByte = 0xFE;

// The table; its layout is checked when the library is assembled.
const CodePage936Table& CodePage936() noexcept;

}  // namespace xt::platform::detail
