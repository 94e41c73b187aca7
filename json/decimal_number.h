// Decimal numbers, internal to json/: a number token of the standard form read in one pass, and its value as a
// correctly rounded double or a 64-bit integer, computed in integer arithmetic (the same bits on every build and
// every floating-point unit). Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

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
  int64_t scale = 0;
  // The token's characters as a node keeps them (json/node_internals.h), when the reading made them: raw, a byte
  // each (up to kRawNumberChars), or packed, four bits each (up to kPackedNumberChars).
  static constexpr uint8_t kNoText = 0;
  static constexpr uint8_t kRawText = 1;
  static constexpr uint8_t kPackedText = 2;
  uint8_t nodeTextForm = kNoText;
  uint8_t nodeText[10];
};

// Reads the longest token of that form at the start of p[0, n); false when p does not start with one (a lone "-",
// "1.", "1e", ".5" and "+5" are no such token).
template <class Unit>
bool ScanDecimal(const Unit* p, std::size_t n, DecimalToken* d) noexcept;
// The same for UTF-16 units, the runs of digits found and converted eight at a time: the same token, always. The
// `before` units in front of p may be read too (a short run is read as the last units of eight).
// Without `realDigits`, a real's `digits` may be left 0 (a caller that reads the real from its text later).
bool ScanDecimalUnits(const char16_t* p, std::size_t n, std::size_t before, DecimalToken* d,
                      bool realDigits = true) noexcept;

// The packed number text (json/scalar_values.h) of the first min(n, 20) units of a standard token: four bits per
// character, the first in the lowest bits of *low, the seventeenth on in *high. p[0, 24) must be readable.
void PackNumberUnits(const char16_t* p, std::size_t n, uint64_t* low, uint32_t* high) noexcept;
// The four-bit code of a character of a standard number token.
inline uint32_t NumberCode(char16_t c) noexcept {
  return c >= u'A' ? 10u + ((static_cast<uint32_t>(c) >> 4) & 2u) : static_cast<uint32_t>(c) & 15u;
}

// ---------------------------------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------------------------------
// digits × 10^scale (digits of at most 19 decimal digits) rounded to the nearest double, ties to even, with the sign;
// false when the fast method cannot decide (never for the exponents it covers, in practice), and the caller reads
// the text with the full decimal reader instead.
bool DecimalToDouble(uint64_t digits, int64_t scale, bool negative, double* value) noexcept;

// The double of a standard token read by ScanDecimal, computed in integer arithmetic when the fast method decides
// (for more than 19 significant digits: when the first 19, and the first 19 plus one, round alike); false otherwise.
bool StandardReal(const DecimalToken& d, double* value) noexcept;
// A real's text read as platform::ReadDecimalReal reads it: a text in the standard form that the integer method
// decides gets its double from it, any other from ReadDecimalReal, so that every way of reading a token gives the
// same double.
double ReadRealToken(const char* text, std::size_t n) noexcept;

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
// Reads the exponent of a number token, p[k] being its "e" or "E": adds its value to *scale and returns the index past
// it, or 0 when no digit follows. An exponent is held at a million (that over- or underflows every double anyway).
template <class Unit>
inline std::size_t ReadExponent(const Unit* p, std::size_t n, std::size_t k, int64_t* scale) noexcept {
  ++k;
  bool negativeExponent = false;
  if (k < n && (p[k] == Unit('+') || p[k] == Unit('-'))) negativeExponent = p[k++] == Unit('-');
  std::size_t exponentStart = k;
  int64_t exponent = 0;
  while (k < n && static_cast<unsigned>(p[k] - Unit('0')) <= 9) {
    if (exponent < 1000000) exponent = exponent * 10 + (p[k] - Unit('0'));
    ++k;
  }
  if (k == exponentStart) return 0;
  *scale += negativeExponent ? -exponent : exponent;
  return k;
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
    k = ReadExponent(p, n, k, &scale);
    if (k == 0) return false;
    real = true;
  }
  d->length = k;
  d->real = real;
  d->negative = negative;
  d->exact = exact;
  d->digits = digits;
  d->scale = scale;
  return true;
}

}  // namespace xt::json::detail
