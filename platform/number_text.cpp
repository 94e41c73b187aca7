#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace xt::platform {

namespace {
bool IsCBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Length of the longest prefix of [p, end) that is a decimal real without its sign: digits, an optional fraction
// and an optional exponent (taken only when it has digits). 0 when there is no digit in the mantissa.
std::size_t DecimalPrefix(const char* p, const char* end) noexcept {
  const char* q = p;
  bool digits = false;
  while (q < end && IsDigit(*q)) ++q, digits = true;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && IsDigit(*q)) ++q, digits = true;
  }
  if (!digits) return 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e < end && IsDigit(*e)) {
      while (e < end && IsDigit(*e)) ++e;
      q = e;
    }
  }
  return static_cast<std::size_t>(q - p);
}
}  // namespace

double ReadDecimalReal(const char* text, std::size_t n) noexcept {
  if (text == nullptr) return 0.0;
  const char* p = text;
  const char* end = text + n;
  while (p < end && IsCBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  std::size_t length = DecimalPrefix(p, end);
  if (length == 0) return negative ? -0.0 : 0.0;
  double value = 0.0;
  // from_chars is locale-independent and correctly rounded; out-of-range results saturate to 0 or infinity as
  // strtod does.
  auto result = std::from_chars(p, p + length, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Decide underflow versus overflow from the exponent's sign and size.
    const char* e = p;
    while (e < p + length && *e != 'e' && *e != 'E') ++e;
    bool tiny = (e + 1 < p + length && e[1] == '-');
    value = tiny ? 0.0 : HUGE_VAL;
  }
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
