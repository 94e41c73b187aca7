// Scanning UTF-16 text several units at a time, internal to json/: runs of blanks, the end of a quoted token, the
// characters a writer escapes. With SSE2 (every x86_64 build, and the i686 build, which json/ compiles for SSE2)
// eight units are compared per step; the remaining units, and other processors, go one by one. Pure functions;
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xt::json::detail {

// TAB, LF, CR and SPACE: the blanks of the grammar.
// Computed without a branch of its own: its callers branch on the result, and one branch is less to mispredict.
inline bool IsBlankUnit(char16_t c) noexcept {
  return ((static_cast<unsigned>(c <= 32) & static_cast<unsigned>(0x100002600ull >> (c & 63))) & 1u) != 0;
}

// The position of the first unit at or after `k` that is no blank, or `n`. Runs of blanks are mostly spaces (the
// indentation after a line break): eight units are compared with a space at once, and a unit that is not one is
// looked at on its own.
inline std::size_t SkipBlankUnits(const char16_t* text, std::size_t k, std::size_t n) noexcept {
  if (k >= n || !IsBlankUnit(text[k])) return k;  // most tokens follow their separator directly
#if defined(__SSE2__)
  // Sixteen units per step, so that one step covers the indentation of most lines.
  const __m128i space = _mm_set1_epi16(u' ');
  for (++k; n - k >= 16;) {
    __m128i first = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k)), space);
    __m128i second = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k + 8)), space);
    unsigned other = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(first, second))) ^ 0xFFFFu;
    if (other == 0) {
      k += 16;
      continue;
    }
    k += static_cast<std::size_t>(__builtin_ctz(other));
    if (!IsBlankUnit(text[k])) return k;
    ++k;
  }
#endif
  while (k < n && IsBlankUnit(text[k])) ++k;
  return k;
}

// The position of the first double quote, backslash or zero at or after `from`, or `n`.
inline std::size_t FindQuoteBackslashOrZero(const char16_t* text, std::size_t from, std::size_t n) noexcept {
  std::size_t k = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  const __m128i zero = _mm_setzero_si128();
  while (n - k >= 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                                _mm_cmpeq_epi16(units, zero));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    k += 8;
  }
#endif
  while (k < n && text[k] != u'"' && text[k] != u'\\' && text[k] != 0) ++k;
  return k;
}

// The position of the first backslash at or after `from`, or `n`.
inline std::size_t FindBackslash(const char16_t* text, std::size_t from, std::size_t n) noexcept {
  std::size_t k = from;
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi16(u'\\');
  while (n - k >= 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, backslash));
    if (mask != 0) return k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    k += 8;
  }
#endif
  while (k < n && text[k] != u'\\') ++k;
  return k;
}

// The number of units before the first zero: four units at a time while none of them is zero.
inline std::size_t UnitsBeforeZero(const char16_t* p, std::size_t n) noexcept {
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    uint64_t word;
    __builtin_memcpy(&word, p + k, sizeof word);
    // A zero 16-bit lane makes (word - 0x0001...) borrow into its top bit while ~word keeps that bit.
    if (((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) != 0) break;
  }
  while (k < n && p[k] != 0) ++k;
  return k;
}

}  // namespace xt::json::detail
