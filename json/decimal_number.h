// Decimal numbers, internal to json/: a number token of the standard form read in one pass, and its value as a
// correctly rounded double or a 64-bit integer, computed in integer arithmetic (the same bits on every build and
// every floating-point unit). Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xt::json::detail {

// ---------------------------------------------------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------------------------------------------------
// A token of the form -?digits(.digits)?([eE][+-]?digits)? (leading zeros allowed, as the lenient grammar allows
// them): its length, its kind, and its value as significant digits × 10^scale.
struct DecimalToken {
  std::size_t length = 0;
  bool real = false;      // a fraction or an exponent
  bool negative = false;
  bool exact = true;      // every significant digit is in `digits` (at most 19 of them)
  uint64_t digits = 0;
  int32_t count = 0;      // significant digits kept in `digits` (leading zeros not counted)
  int64_t scale = 0;
};

// Reads the longest token of that form at the start of p[0, n); false when p does not start with one (a lone "-",
// "1.", "1e", ".5" and "+5" are no such token).
template <class Unit>
bool ScanDecimal(const Unit* p, std::size_t n, DecimalToken* d) noexcept;
// The same for UTF-16 units, the runs of digits found and converted eight at a time: the same token, always.
bool ScanDecimalUnits(const char16_t* p, std::size_t n, DecimalToken* d) noexcept;

// The packed number text (json/node_internals.h) of the first min(n, 16) units of a standard token: four bits per
// character, the first in the lowest bits. p[0, 16) must be readable.
uint64_t PackNumberUnits(const char16_t* p, std::size_t n) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------------------------------
// digits × 10^scale (digits of at most 19 decimal digits) rounded to the nearest double, ties to even, with the sign;
// false when the fast method cannot decide (never for the exponents it covers, in practice), and the caller reads
// the text with the full decimal reader instead.
bool DecimalToDouble(uint64_t digits, int64_t scale, bool negative, double* value) noexcept;

// An integer token's value: the digits as the C library's _wtoi64 reads them, saturating at the 64-bit limits.
int64_t DecimalToInt64(const DecimalToken& d) noexcept;

// The exponents the table of powers covers; outside them a value is 0 or infinite.
inline constexpr int kSmallestDecimalPower = -342;
inline constexpr int kLargestDecimalPower = 308;
// The 128 leading bits of 5^q, high word first, for q from kSmallestDecimalPower on (json/decimal_powers.cpp).
extern const uint64_t kPowersOfFive[2 * (kLargestDecimalPower - kSmallestDecimalPower + 1)];

// ---------------------------------------------------------------------------------------------------------------------
// Inline code
// ---------------------------------------------------------------------------------------------------------------------
// The number of digits at the start of p[0, n).
inline std::size_t DigitRun(const char16_t* p, std::size_t n) noexcept {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i zeroDigit = _mm_set1_epi16(u'0');
  const __m128i nine = _mm_set1_epi16(9);
  const __m128i none = _mm_setzero_si128();
  while (n - k >= 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    // A digit's unit less "0" is at most 9; the others wrap around to more, or lie above.
    __m128i beyondNine = _mm_subs_epu16(_mm_sub_epi16(units, zeroDigit), nine);
    unsigned other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(beyondNine, none))) ^ 0xFFFFu;
    if (other != 0) return k + static_cast<std::size_t>(__builtin_ctz(other)) / 2;
    k += 8;
  }
#endif
  while (k < n && static_cast<unsigned>(p[k] - u'0') <= 9) ++k;
  return k;
}

// The value of the eight digits at p.
inline uint32_t EightDigits(const char16_t* p) noexcept {
#if defined(__SSE2__)
  __m128i digits = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(u'0'));
  __m128i pairs = _mm_madd_epi16(digits, _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1));  // four of 0..99
  __m128i narrowed = _mm_packs_epi32(pairs, pairs);
  __m128i quads = _mm_madd_epi16(narrowed, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));  // two of 0..9999
  auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(quads));
  auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(quads, 4)));
  return high * 10000 + low;
#else
  uint32_t value = 0;
  for (int k = 0; k < 8; ++k) value = value * 10 + static_cast<uint32_t>(p[k] - u'0');
  return value;
#endif
}

template <class Unit>
bool ScanDecimal(const Unit* p, std::size_t n, DecimalToken* d) noexcept {
  std::size_t k = 0;
  bool negative = k < n && p[k] == '-';
  if (negative) ++k;
  // Leading zeros are no significant digits; then up to 19 digits are kept and any more only counted.
  uint64_t digits = 0;
  int32_t count = 0;
  int64_t scale = 0;
  bool exact = true;
  std::size_t start = k;
  while (k < n && p[k] == '0') ++k;
  while (k < n && static_cast<unsigned>(p[k] - '0') <= 9) {
    if (count < 19) {
      digits = digits * 10 + static_cast<unsigned>(p[k] - '0');
      ++count;
    } else {
      exact = false;
      ++scale;
    }
    ++k;
  }
  if (k == start) return false;
  bool real = false;
  if (k < n && p[k] == '.') {
    std::size_t fraction = ++k;
    if (count == 0) {
      while (k < n && p[k] == '0') ++k;
      scale -= static_cast<int64_t>(k - fraction);
    }
    while (k < n && static_cast<unsigned>(p[k] - '0') <= 9) {
      if (count < 19) {
        digits = digits * 10 + static_cast<unsigned>(p[k] - '0');
        ++count;
        --scale;
      } else {
        exact = false;
      }
      ++k;
    }
    if (k == fraction) return false;
    real = true;
  }
  if (k < n && (p[k] == 'e' || p[k] == 'E')) {
    ++k;
    bool negativeExponent = false;
    if (k < n && (p[k] == '+' || p[k] == '-')) negativeExponent = p[k++] == '-';
    std::size_t exponentStart = k;
    int64_t exponent = 0;
    while (k < n && static_cast<unsigned>(p[k] - '0') <= 9) {
      if (exponent < 1000000) exponent = exponent * 10 + (p[k] - '0');
      ++k;
    }
    if (k == exponentStart) return false;
    scale += negativeExponent ? -exponent : exponent;
    real = true;
  }
  d->length = k;
  d->real = real;
  d->negative = negative;
  d->exact = exact;
  d->digits = digits;
  d->count = count;
  d->scale = scale;
  return true;
}

}  // namespace xt::json::detail
