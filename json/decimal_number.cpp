#include "json/decimal_number.h"

#include <cstring>

namespace xt::json::detail {

namespace {

struct Product128 {
  uint64_t high;
  uint64_t low;
};

inline Product128 Multiply(uint64_t a, uint64_t b) noexcept {
#if defined(__SIZEOF_INT128__)
  // __extension__: 128-bit integers are a GCC and Clang extension, which -Wpedantic reports otherwise.
  __extension__ using Wide = unsigned __int128;
  Wide product = static_cast<Wide>(a) * b;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
  // Four 32-bit products, as a 32-bit build has no wider multiplication.
  uint64_t aLow = static_cast<uint32_t>(a);
  uint64_t aHigh = a >> 32;
  uint64_t bLow = static_cast<uint32_t>(b);
  uint64_t bHigh = b >> 32;
  uint64_t lowLow = aLow * bLow;
  uint64_t lowHigh = aLow * bHigh;
  uint64_t highLow = aHigh * bLow;
  uint64_t highHigh = aHigh * bHigh;
  uint64_t middle = (lowLow >> 32) + static_cast<uint32_t>(lowHigh) + static_cast<uint32_t>(highLow);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | static_cast<uint32_t>(lowLow)};
#endif
}

inline int LeadingZeros(uint64_t value) noexcept { return __builtin_clzll(value); }

constexpr int kMantissaBits = 52;
constexpr uint64_t kMantissaMask = (uint64_t{1} << kMantissaBits) - 1;
constexpr int kInfiniteExponent = 0x7FF;

}  // namespace

bool DecimalToDouble(uint64_t digits, int64_t scale, bool negative, double* value) noexcept {
  uint64_t bits;
  if (digits == 0 || scale < kSmallestDecimalPower) {
    bits = 0;  // a value below half the smallest denormal, even with 19 digits
  } else if (scale > kLargestDecimalPower) {
    bits = uint64_t{kInfiniteExponent} << kMantissaBits;
  } else {
    // The digits, normalised to 64 bits, times the 128 leading bits of 5^scale: the leading 55 bits of the product
    // hold the mantissa with a guard and a rounding bit; the power of two follows from the exponents.
    int leading = LeadingZeros(digits);
    uint64_t w = digits << leading;
    const uint64_t* power = &kPowersOfFive[2 * (scale - kSmallestDecimalPower)];
    Product128 product = Multiply(w, power[0]);
    constexpr uint64_t kBelowPrecision = 0x1FF;  // the product's bits below the 55 that matter
    if ((product.high & kBelowPrecision) == kBelowPrecision) {
      // Those bits are all ones: a carry from the lower half of the power may still change them.
      Product128 second = Multiply(w, power[1]);
      product.low += second.high;
      if (second.high > product.low) ++product.high;
    }
    // Where the product's lower half is all ones the truncated power may be too coarse to decide; outside these
    // exponents the table's powers are not exact, and the full reader decides.
    if (product.low == UINT64_MAX && (scale < -27 || scale > 55)) return false;
    int upper = static_cast<int>(product.high >> 63);
    uint64_t mantissa = product.high >> (upper + 64 - kMantissaBits - 3);
    // floor(log2(10^scale)) + 63 in fixed point, then the bias.
    int64_t power2 = ((217706 * scale) >> 16) + 63 + upper - leading + 1023;
    if (power2 <= 0) {
      // A denormal, or the smallest normal after rounding up.
      if (-power2 + 1 >= 64) {
        bits = 0;
      } else {
        mantissa >>= -power2 + 1;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        bits = mantissa | (uint64_t{mantissa < (uint64_t{1} << kMantissaBits) ? 0u : 1u} << kMantissaBits);
      }
    } else {
      // A tie that rounds up only when the decimal lies above it: exact products (small exponents) are ties.
      if (product.low <= 1 && scale >= -4 && scale <= 23 && (mantissa & 3) == 1 &&
          (mantissa << (upper + 64 - kMantissaBits - 3)) == product.high) {
        mantissa &= ~uint64_t{1};
      }
      mantissa += mantissa & 1;
      mantissa >>= 1;
      if (mantissa >= (uint64_t{2} << kMantissaBits)) {
        mantissa = uint64_t{1} << kMantissaBits;
        ++power2;
      }
      mantissa &= kMantissaMask;
      if (power2 >= kInfiniteExponent) {
        power2 = kInfiniteExponent;
        mantissa = 0;
      }
      bits = mantissa | (static_cast<uint64_t>(power2) << kMantissaBits);
    }
  }
  if (negative) bits |= uint64_t{1} << 63;
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

int64_t DecimalToInt64(const DecimalToken& d) noexcept {
  const uint64_t limit = d.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (!d.exact || d.digits > limit) return d.negative ? INT64_MIN : INT64_MAX;
  return d.negative ? static_cast<int64_t>(0 - d.digits) : static_cast<int64_t>(d.digits);
}

}  // namespace xt::json::detail
