#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace xt::platform {

namespace {
bool IsCBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// The C runtime of Windows also takes "d" and "D" as the exponent mark (measured under Wine: atof("1d5") is 1e5).
bool IsExponentMark(char c) noexcept { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// Significant digits kept before the rest is folded into one sticky digit: more than the 768 decimal digits that
// can matter when rounding to binary64, so the result is still correctly rounded.
constexpr std::size_t kKeptDigits = 800;
// Exponents are saturated here; beyond it every value is 0 or infinite anyway.
constexpr int64_t kExponentLimit = 1000000000;

// The digits of the mantissa without its decimal point: the integer digits, then the fraction digits.
struct Mantissa {
  const char* integer;
  std::size_t integerDigits;
  const char* fraction;
  std::size_t fractionDigits;
  std::size_t size() const noexcept { return integerDigits + fractionDigits; }
  char operator[](std::size_t k) const noexcept {
    return k < integerDigits ? integer[k] : fraction[k - integerDigits];
  }
};
}  // namespace

double ReadDecimalReal(const char* text, std::size_t n) noexcept {
  if (text == nullptr) return 0.0;
  const char* p = text;
  const char* end = text + n;
  while (p < end && IsCBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');

  // The longest valid prefix: digits, an optional fraction, an optional exponent that has digits.
  Mantissa digits{p, 0, p, 0};
  while (p < end && IsDigit(*p)) ++p;
  digits.integerDigits = static_cast<std::size_t>(p - digits.integer);
  if (p < end && *p == '.') {
    digits.fraction = ++p;
    while (p < end && IsDigit(*p)) ++p;
    digits.fractionDigits = static_cast<std::size_t>(p - digits.fraction);
  }
  if (digits.size() == 0) return 0.0;  // no number at all: 0, as atof gives
  int64_t exponent = 0;
  if (p < end && IsExponentMark(*p)) {
    const char* e = p + 1;
    bool negativeExponent = false;
    if (e < end && (*e == '+' || *e == '-')) negativeExponent = (*e++ == '-');
    if (e < end && IsDigit(*e)) {
      for (; e < end && IsDigit(*e); ++e) {
        if (exponent < kExponentLimit) exponent = exponent * 10 + (*e - '0');
      }
      if (negativeExponent) exponent = -exponent;
    }
  }

  // value = significant digits x 10^scale, the significant digits without leading and trailing zeros.
  std::size_t total = digits.size();
  std::size_t first = 0;
  while (first < total && digits[first] == '0') ++first;
  double zero = negative ? -0.0 : 0.0;
  if (first == total) return zero;
  std::size_t last = total;
  while (digits[last - 1] == '0') --last;
  std::size_t significant = last - first;
  int64_t scale = exponent - static_cast<int64_t>(digits.fractionDigits) + static_cast<int64_t>(total - last);
  // The decimal exponent of the leading digit decides the values that are out of range on every reading.
  int64_t magnitude = scale + static_cast<int64_t>(significant) - 1;
  double infinity = negative ? -HUGE_VAL : HUGE_VAL;
  if (magnitude >= 309) return infinity;
  if (magnitude <= -325) return zero;

  // Normalised text "<digits>e<scale>" for from_chars, which is locale-independent and correctly rounded.
  char buffer[kKeptDigits + 32];
  std::size_t used = 0;
  std::size_t kept = significant < kKeptDigits ? significant : kKeptDigits;
  for (std::size_t k = 0; k < kept; ++k) buffer[used++] = digits[first + k];
  if (kept < significant) {
    // The dropped digits end in a non-zero digit, so they count as one sticky 1 after the kept ones.
    buffer[used++] = '1';
    scale += static_cast<int64_t>(significant - kept) - 1;
  }
  buffer[used++] = 'e';
  auto written = std::to_chars(buffer + used, buffer + sizeof buffer, scale);
  used = static_cast<std::size_t>(written.ptr - buffer);
  double value = 0.0;
  auto result = std::from_chars(buffer, buffer + used, value, std::chars_format::scientific);
  if (result.ec == std::errc::result_out_of_range) return magnitude > 0 ? infinity : zero;
  return negative ? -value : value;
}

std::size_t FormatRealG13(double value, char* out) noexcept {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(out, "-inf", 4);
      return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
  }
  // to_chars in general form with precision 13 writes what printf("%.13g") writes under the C standard's rules,
  // with at least two exponent digits, independent of locale and runtime.
  auto result = std::to_chars(out, out + kRealTextMax, value, std::chars_format::general, 13);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace xt::platform
