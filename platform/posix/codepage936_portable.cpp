// The portable conversion routines: code page 936 <-> UTF-16 from the table measured under Wine
// (codepage936_table.h), character by character between ASCII runs, which skip the table: 16 bytes or units at a
// time with SSE2 where the compiler targets it, 8 at a time with word tests elsewhere. Nothing is allocated and
// nothing is shared but the read-only table, so every call is thread-safe.
#include "platform/posix/codepage936_kernels.h"

#include <cstdint>
#include <cstring>

#include "platform/posix/codepage936_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xt::platform::detail {

namespace {

// The length of the ASCII run at the start of [p, p + n), examined in blocks; stops early at the block holding the
// first non-ASCII byte, whose exact position the caller finds byte by byte.
std::size_t AsciiBlockRun(const unsigned char* p, std::size_t n) noexcept {
  std::size_t k = 0;
#if defined(__SSE2__)
  while (n - k >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    if (_mm_movemask_epi8(block) != 0) break;
    k += 16;
  }
#else
  while (n - k >= 8) {
    uint64_t word;
    std::memcpy(&word, p + k, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
    k += 8;
  }
#endif
  return k;
}

// Widens the ASCII run at the start of [p, p + n) into `out` in blocks; returns the bytes done (a multiple of the
// block size, fewer than the whole run when it does not end on a block boundary).
std::size_t WidenAsciiBlocks(const unsigned char* p, std::size_t n, char16_t* out) noexcept {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (n - k >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    if (_mm_movemask_epi8(block) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), _mm_unpackhi_epi8(block, zero));
    k += 16;
  }
#else
  while (n - k >= 8) {
    uint64_t word;
    std::memcpy(&word, p + k, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
    for (std::size_t j = 0; j < 8; ++j) out[k + j] = p[k + j];
    k += 8;
  }
#endif
  return k;
}

// Narrows the ASCII run at the start of [w, w + n) into `out` in blocks; returns the units done.
std::size_t NarrowAsciiBlocks(const char16_t* w, std::size_t n, unsigned char* out) noexcept {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (n - k >= 16) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k + 8));
    __m128i any = _mm_and_si128(_mm_or_si128(first, second), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(first, second));
    k += 16;
  }
#else
  while (n - k >= 4) {
    uint64_t word;
    std::memcpy(&word, w + k, sizeof word);
    if ((word & 0xFF80FF80FF80FF80ull) != 0) break;
    for (std::size_t j = 0; j < 4; ++j) out[k + j] = static_cast<unsigned char>(w[k + j]);
    k += 4;
  }
#endif
  return k;
}

// Counts the ASCII units at the start of [w, w + n) in blocks.
std::size_t AsciiUnitBlockRun(const char16_t* w, std::size_t n) noexcept {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (n - k >= 16) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k + 8));
    __m128i any = _mm_and_si128(_mm_or_si128(first, second), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF) break;
    k += 16;
  }
#else
  while (n - k >= 4) {
    uint64_t word;
    std::memcpy(&word, w + k, sizeof word);
    if ((word & 0xFF80FF80FF80FF80ull) != 0) break;
    k += 4;
  }
#endif
  return k;
}

// One character from position k (k < n): a lead byte takes the next byte unless the pair converts as two
// characters (the table's 0, which happens only before a zero byte); the unit is stored and the bytes consumed
// returned.
inline std::size_t ConvertCharacter(const CodePage936Table& table, const unsigned char* p, std::size_t k,
                                    std::size_t n, char16_t* unit) noexcept {
  unsigned b = p[k];
  if (b - kFirstLeadByte <= kLastLeadByte - kFirstLeadByte && k + 1 < n) {
    uint16_t pair = table.pair[b - kFirstLeadByte][p[k + 1]];
    if (pair != 0) {
      *unit = static_cast<char16_t>(pair);
      return 2;
    }
  }
  *unit = static_cast<char16_t>(table.single[b]);
  return 1;
}

#if defined(__SSE2__)
// Lengths of mixed text go by windows of 16 bytes. Within a window the lead bytes (0x81..0xFE) decide where characters
// start: a run of lead-range bytes that starts a character holds a lead at every even offset and a trail at every
// odd one, and a run of odd length takes the byte after it as its last trail. kStarts gives, for 8 bytes' lead-range
// mask and whether their first byte is a trail, the mask of the bytes that start characters (bits 0-7) and whether
// the last character's trail lies beyond the 8 bytes (bit 8). Computed at compile time.
struct StartTable {
  uint16_t entry[2][256];
};

constexpr StartTable MakeStartTable() {
  StartTable t{};
  for (unsigned carry = 0; carry < 2; ++carry) {
    for (unsigned leads = 0; leads < 256; ++leads) {
      unsigned starts = 0;
      unsigned i = carry;
      while (i < 8) {
        starts |= 1u << i;
        i += (leads >> i & 1u) ? 2 : 1;
      }
      t.entry[carry][leads] = static_cast<uint16_t>(starts | (i > 8 ? 0x100u : 0u));
    }
  }
  return t;
}

constexpr StartTable kStarts = MakeStartTable();

struct Window {
  unsigned starts;  // bytes that start characters
  unsigned leads;   // of those, the lead bytes
  unsigned carry;   // 1 when the last character's trail is the byte after the window
};

// Classifies the 16 bytes at p (p[16] must be readable). False when a lead byte is followed by a zero byte, which
// the window rule does not cover; the caller then converts character by character.
inline bool ClassifyWindow(const unsigned char* p, __m128i block, unsigned high, Window* w) noexcept {
  unsigned single = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(char(0x80)))) |
                                          _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(char(0xFF)))));
  unsigned zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
  unsigned leadRange = high & ~single;
  unsigned low = kStarts.entry[0][leadRange & 0xFF];
  unsigned up = kStarts.entry[low >> 8][leadRange >> 8];
  w->starts = (low & 0xFF) | (up & 0xFF) << 8;
  w->leads = w->starts & leadRange;
  w->carry = up >> 8;
  return ((w->leads << 1) & zero) == 0 && (w->carry == 0 || p[16] != 0);
}
#endif

std::size_t GbkToWideLength(const unsigned char* p, std::size_t n) noexcept {
  const auto& table = CodePage936();
  std::size_t units = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  while (n - k >= 17) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
    Window w;
    if (high == 0) {
      k += 16;
      units += 16;
    } else if (ClassifyWindow(p + k, block, high, &w)) {
      units += static_cast<std::size_t>(__builtin_popcount(w.starts));
      k += 16 + w.carry;
    } else {
      for (std::size_t stop = k + 16; k < stop; ++units) {
        char16_t unit;
        k += ConvertCharacter(table, p, k, n, &unit);
      }
    }
  }
#endif
  while (k < n) {
    std::size_t run = AsciiBlockRun(p + k, n - k);
    k += run;
    units += run;
    if (k < n) {
      char16_t unit;
      k += ConvertCharacter(table, p, k, n, &unit);
      ++units;
    }
  }
  return units;
}

// Conversion goes character by character between ASCII blocks. (Decoding all 16 positions of a window without
// branches, a lookup at each, measured slower on mixed text than this; the SSSE3 set classifies blocks and looks up
// only at lead bytes.)
std::size_t GbkToWide(const unsigned char* p, std::size_t n, char16_t* wide) noexcept {
  const auto& table = CodePage936();
  std::size_t units = 0;
  std::size_t k = 0;
  while (k < n) {
    // A block is stored only when all its 16 bytes are ASCII, and those 16 units are part of the converted length,
    // so the caller's buffer has room for them.
    std::size_t run = WidenAsciiBlocks(p + k, n - k, wide + units);
    k += run;
    units += run;
    bool pastNonAscii = false;
    while (k < n) {
      unsigned b = p[k];
      if (b < 0x80) {
        if (pastNonAscii && n - k >= 16) break;  // back to whole blocks
        wide[units++] = static_cast<char16_t>(b);
        ++k;
        continue;
      }
      pastNonAscii = true;
      if (b - kFirstLeadByte <= kLastLeadByte - kFirstLeadByte && k + 1 < n) {
        uint16_t unit = table.pair[b - kFirstLeadByte][p[k + 1]];
        if (unit != 0) {
          wide[units++] = static_cast<char16_t>(unit);
          k += 2;
          continue;
        }
      }
      wide[units++] = static_cast<char16_t>(table.single[b]);
      ++k;
    }
  }
  return units;
}

// Units between ASCII blocks go in rounds of this many before the next block is tried.
constexpr std::size_t kRound = 16;

// Units convert one by one (encode[unit]: one byte below 0x100, else lead and trail). All but the last unit are
// written as two bytes and the position moves by the true length: the output for the units after it has room for
// the second byte.
std::size_t WideToGbkLength(const char16_t* wide, std::size_t n) noexcept {
  const auto& table = CodePage936();
  std::size_t bytes = 0;
  std::size_t k = 0;
  while (k < n) {
    std::size_t run = AsciiUnitBlockRun(wide + k, n - k);
    k += run;
    bytes += run;
    std::size_t stop = n - k > kRound ? k + kRound : n;
    for (; k < stop; ++k) bytes += table.encode[wide[k]] < 0x100 ? 1 : 2;
  }
  return bytes;
}

std::size_t WideToGbk(const char16_t* wide, std::size_t n, unsigned char* out) noexcept {
  const auto& table = CodePage936();
  std::size_t bytes = 0;
  std::size_t k = 0;
  while (k < n) {
    // As above: a block is stored only when its 16 units are ASCII, 16 bytes of the converted length.
    std::size_t run = NarrowAsciiBlocks(wide + k, n - k, out + bytes);
    k += run;
    bytes += run;
    std::size_t stop = n - k > kRound ? k + kRound : n - 1;
    for (; k < stop; ++k) {
      unsigned code = table.encode[wide[k]];
      bool two = code >= 0x100;
      out[bytes] = static_cast<unsigned char>(two ? code >> 8 : code);
      out[bytes + 1] = static_cast<unsigned char>(code & 0xFF);
      bytes += two ? 2 : 1;
    }
    if (k == n - 1) {
      unsigned code = table.encode[wide[k++]];
      if (code >= 0x100) out[bytes++] = static_cast<unsigned char>(code >> 8);
      out[bytes++] = static_cast<unsigned char>(code & 0xFF);
    }
  }
  return bytes;
}

}  // namespace

const CodePage936Kernels& PortableCodePage936Kernels() noexcept {
  static constexpr CodePage936Kernels kPortable{"portable", GbkToWideLength, GbkToWide, WideToGbkLength, WideToGbk};
  return kPortable;
}

}  // namespace xt::platform::detail
