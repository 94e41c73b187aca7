// Code page 936 <-> UTF-16 from the table measured under Wine (codepage936_table.h). ASCII runs skip the table:
// 16 bytes or units at a time with SSE2 where the compiler targets it, 8 at a time with word tests elsewhere.
// Nothing is allocated and nothing is shared but the read-only table, so every call is thread-safe.
#include "platform/codepage936.h"

#include <cstdint>
#include <cstring>

#include "platform/posix/codepage936_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xt::platform {

namespace {

using detail::CodePage936;
using detail::kFirstLeadByte;
using detail::kLastLeadByte;

bool IsLeadByte(unsigned b) noexcept { return b >= kFirstLeadByte && b <= kLastLeadByte; }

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

}  // namespace

std::size_t GbkToWideLength(const char* gbk, std::size_t n) noexcept {
  if (gbk == nullptr) return 0;
  const auto& table = CodePage936();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk);
  std::size_t units = 0;
  std::size_t k = 0;
  while (k < n) {
    std::size_t run = AsciiBlockRun(p + k, n - k);
    k += run;
    units += run;
    // Character by character until an ASCII byte follows a non-ASCII character, where whole blocks are tried again
    // (every round consumes a block or a non-ASCII character). A lead byte takes its trail unless the pair
    // converts as two characters (the table's 0).
    bool pastNonAscii = false;
    while (k < n) {
      unsigned b = p[k];
      if (b < 0x80) {
        if (pastNonAscii && n - k >= 16) break;
        ++k;
        ++units;
        continue;
      }
      pastNonAscii = true;
      if (IsLeadByte(b) && k + 1 < n && table.pair[b - kFirstLeadByte][p[k + 1]] != 0) {
        k += 2;
      } else {
        k += 1;
      }
      ++units;
    }
  }
  return units;
}

std::size_t GbkToWide(const char* gbk, std::size_t n, char16_t* wide) noexcept {
  if (gbk == nullptr || wide == nullptr) return 0;
  const auto& table = CodePage936();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk);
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
      if (IsLeadByte(b) && k + 1 < n) {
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

std::size_t WideToGbkLength(const char16_t* wide, std::size_t n) noexcept {
  if (wide == nullptr) return 0;
  const auto& table = CodePage936();
  std::size_t bytes = 0;
  std::size_t k = 0;
  while (k < n) {
    std::size_t run = AsciiUnitBlockRun(wide + k, n - k);
    k += run;
    bytes += run;
    bool pastNonAscii = false;
    while (k < n) {
      char16_t unit = wide[k];
      if (unit < 0x80) {
        if (pastNonAscii && n - k >= 16) break;
        ++bytes;
      } else {
        pastNonAscii = true;
        bytes += table.encode[unit] < 0x100 ? 1 : 2;
      }
      ++k;
    }
  }
  return bytes;
}

std::size_t WideToGbk(const char16_t* wide, std::size_t n, char* gbk) noexcept {
  if (wide == nullptr || gbk == nullptr) return 0;
  const auto& table = CodePage936();
  auto* out = reinterpret_cast<unsigned char*>(gbk);
  std::size_t bytes = 0;
  std::size_t k = 0;
  while (k < n) {
    // As above: a block is stored only when its 16 units are ASCII, 16 bytes of the converted length.
    std::size_t run = NarrowAsciiBlocks(wide + k, n - k, out + bytes);
    k += run;
    bytes += run;
    bool pastNonAscii = false;
    while (k < n) {
      char16_t unit = wide[k];
      if (unit < 0x80) {
        if (pastNonAscii && n - k >= 16) break;
        out[bytes++] = static_cast<unsigned char>(unit);
        ++k;
        continue;
      }
      pastNonAscii = true;
      uint16_t code = table.encode[unit];
      if (code < 0x100) {
        out[bytes++] = static_cast<unsigned char>(code);
      } else {
        out[bytes++] = static_cast<unsigned char>(code >> 8);
        out[bytes++] = static_cast<unsigned char>(code & 0xFF);
      }
      ++k;
    }
  }
  return bytes;
}

}  // namespace xt::platform
