#include "json/decimal_number.h"

#include <cstring>

#include "json/node_internals.h"
#include "platform/number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// The significant digits of a decimal as they are read: at most nineteen kept, the others counted.
struct Digits {
  uint64_t value = 0;
  int32_t count = 0;
  std::size_t dropped = 0;
};

inline void AddDigitsOneByOne(const char16_t* p, std::size_t run, Digits* digits) noexcept {
  for (std::size_t k = 0; k < run; ++k) {
    if (digits->count < 19) {
      digits->value = digits->value * 10 + static_cast<unsigned>(p[k] - u'0');
      ++digits->count;
    } else {
      ++digits->dropped;
    }
  }
}

constexpr uint64_t kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

#if defined(__SSE2__)
// The value of eight digits, each a 16-bit lane of 0 to 9, the first the most significant.
inline uint32_t EightDigitsValue(__m128i digits) noexcept {
  __m128i pairs = _mm_madd_epi16(digits, _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1));  // four of 0..99
  __m128i narrowed = _mm_packs_epi32(pairs, pairs);
  __m128i quads = _mm_madd_epi16(narrowed, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));  // two of 0..9999
  auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(quads));
  auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(quads, 4)));
  return high * 10000 + low;
}

// Masks that keep the last k of eight 16-bit lanes.
struct TailMasks {
  alignas(16) uint16_t lanes[9][8];
};

constexpr TailMasks MakeTailMasks() {
  TailMasks t{};
  for (int k = 0; k <= 8; ++k) {
    for (int lane = 8 - k; lane < 8; ++lane) t.lanes[k][lane] = 0xFFFF;
  }
  return t;
}

constexpr TailMasks kTailMasks = MakeTailMasks();
#endif

// Adds the digits at the start of p[0, n) and returns their number. Eight units are looked at at a time; a run
// shorter than eight is converted as the last units of the eight that end with it, when the `before` units in front
// of p reach that far.
inline std::size_t AddDigitRun(const char16_t* p, std::size_t n, std::size_t before, Digits* digits) noexcept {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i zeroDigit = _mm_set1_epi16(u'0');
  while (n - k >= 8) {
    __m128i units = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), zeroDigit);
    // A digit's unit less "0" is at most 9; the others wrap around to more, or lie above.
    __m128i nonDigits = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(9)), _mm_setzero_si128());
    unsigned other = static_cast<unsigned>(_mm_movemask_epi8(nonDigits)) ^ 0xFFFFu;
    std::size_t run = other == 0 ? 8 : static_cast<std::size_t>(__builtin_ctz(other)) / 2;
    if (run == 0) return k;
    if (digits->count + static_cast<int32_t>(run) > 19) {
      AddDigitsOneByOne(p + k, run, digits);  // more digits than are kept: rare
    } else if (run == 8) {
      digits->value = digits->value * 100000000u + EightDigitsValue(units);
      digits->count += 8;
    } else if (before + k >= 8 - run) {
      __m128i last = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + run - 8)), zeroDigit);
      last = _mm_and_si128(last, _mm_load_si128(reinterpret_cast<const __m128i*>(kTailMasks.lanes[run])));
      digits->value = digits->value * kPowersOfTen[run] + EightDigitsValue(last);
      digits->count += static_cast<int32_t>(run);
    } else {
      AddDigitsOneByOne(p + k, run, digits);
    }
    k += run;
    if (run < 8) return k;
  }
#else
  static_cast<void>(before);
#endif
  std::size_t run = 0;
  while (k + run < n && static_cast<unsigned>(p[k + run] - u'0') <= 9) ++run;
  AddDigitsOneByOne(p + k, run, digits);
  return k + run;
}

#if defined(__SSE2__)
struct PowersOfTen {
  uint64_t of[20];
};

constexpr PowersOfTen MakePowersOfTen() {
  PowersOfTen t{};
  t.of[0] = 1;
  for (int k = 1; k < 20; ++k) t.of[k] = t.of[k - 1] * 10;
  return t;
}

constexpr PowersOfTen kPowersOfTenTo19 = MakePowersOfTen();

// Bit k set when units[k] is a digit, for k below 24 (the units in three vectors of eight).
inline uint32_t DigitMask24(const __m128i units[3]) noexcept {
  const __m128i zeroDigit = _mm_set1_epi16(u'0');
  const __m128i nine = _mm_set1_epi16(9);
  auto digitLanes = [&](__m128i eight) {
    return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(eight, zeroDigit), nine), _mm_setzero_si128());
  };
  __m128i low = _mm_packs_epi16(digitLanes(units[0]), digitLanes(units[1]));
  __m128i high = _mm_packs_epi16(digitLanes(units[2]), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_movemask_epi8(low)) | static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
}

// The packed text (PackNumberUnits) of the first min(n, 20) of the 24 units.
inline void PackCodes(const __m128i units[3], std::size_t n, uint64_t* low, uint32_t* high) noexcept {
  // The codes of eight units, then only those of the units before the token's end.
  auto codes = [](__m128i eight, __m128i keep) {
    __m128i lowBits = _mm_and_si128(eight, _mm_set1_epi16(15));
    __m128i letter = _mm_cmpgt_epi16(eight, _mm_set1_epi16(u'A' - 1));
    __m128i letterCode = _mm_add_epi16(_mm_set1_epi16(10), _mm_and_si128(_mm_srli_epi16(eight, 4), _mm_set1_epi16(2)));
    __m128i code = _mm_or_si128(_mm_andnot_si128(letter, lowBits), _mm_and_si128(letter, letterCode));
    return _mm_and_si128(code, keep);
  };
  // Each pair of 16-bit codes becomes one byte, the first code in its low four bits.
  auto pairs = [](__m128i code) {
    return _mm_and_si128(_mm_or_si128(code, _mm_srli_epi32(code, 12)), _mm_set1_epi32(0xFF));
  };
  __m128i length = _mm_set1_epi16(static_cast<int16_t>(n < 20 ? n : 20));
  __m128i first = pairs(codes(units[0], _mm_cmpgt_epi16(length, _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7))));
  __m128i second = pairs(codes(units[1], _mm_cmpgt_epi16(length, _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15))));
  __m128i third = pairs(codes(units[2], _mm_cmpgt_epi16(length, _mm_setr_epi16(16, 17, 18, 19, 20, 21, 22, 23))));
  __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_packs_epi32(third, _mm_setzero_si128()));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(low), bytes);
  *high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8))) & 0xFFFFu;
}

// The node text of a token of n units (n at most kPackedNumberChars) of the 24 units: raw or packed.
inline void MakeNodeText(const __m128i units[3], std::size_t n, DecimalToken* d) noexcept {
  if (n <= kRawNumberChars) {
    // One byte per unit (the token's units are ASCII), those past the token zero.
    __m128i bytes = _mm_packus_epi16(units[0], units[1]);
    bytes = _mm_and_si128(bytes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)),
                                                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d->nodeText), bytes);
    auto rest = static_cast<uint16_t>(_mm_extract_epi16(bytes, 4));
    std::memcpy(d->nodeText + 8, &rest, sizeof rest);
    d->nodeTextForm = DecimalToken::kRawText;
    return;
  }
  uint64_t low;
  uint32_t high;
  PackCodes(units, n, &low, &high);
  std::memcpy(d->nodeText, &low, sizeof low);
  d->nodeText[8] = static_cast<uint8_t>(high);
  d->nodeText[9] = static_cast<uint8_t>(high >> 8);
  d->nodeTextForm = DecimalToken::kPackedText;
}

// The value of the `run` digits (1 to 19) that end at `end`; the 24 units before `end` must be readable.
inline uint64_t RunValue(const char16_t* end, std::size_t run) noexcept {
  const __m128i zeroDigit = _mm_set1_epi16(u'0');
  const auto* masks = reinterpret_cast<const __m128i*>(kTailMasks.lanes);
  auto eight = [&](std::size_t back, std::size_t keep) {
    __m128i units = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - back)), zeroDigit);
    return EightDigitsValue(keep >= 8 ? units : _mm_and_si128(units, _mm_load_si128(masks + keep)));
  };
  if (run <= 8) return eight(8, run);
  uint64_t value = uint64_t{eight(16, run - 8)} * 100000000u + eight(8, 8);
  if (run <= 16) return value;
  return uint64_t{eight(24, run - 16)} * 10000000000000000u + value;
}

// The common token, read from the digit mask of its first 24 units: digits, a fraction, an exponent, at most 19
// digits in all, ending before the 24th unit. False for any other token, which the general reading takes. p[0, 24)
// and the 24 units before p must be readable. A real's digits are converted only when `realDigits`.
inline bool ScanShortDecimal(const char16_t* p, std::size_t n, bool realDigits, DecimalToken* d) noexcept {
  const auto* at = reinterpret_cast<const __m128i*>(p);
  const __m128i units[3] = {_mm_loadu_si128(at), _mm_loadu_si128(at + 1), _mm_loadu_si128(at + 2)};
  uint32_t other = ~DigitMask24(units);  // bits 24 on are set: a run never reaches past them
  std::size_t start = p[0] == u'-' ? 1 : 0;
  std::size_t whole = static_cast<std::size_t>(__builtin_ctz(other >> start));
  std::size_t k = start + whole;
  if (whole == 0 || whole > 19 || k >= 24) return false;
  std::size_t wholeEnd = k;
  std::size_t fraction = 0;
  int64_t scale = 0;
  bool real = false;
  if (p[k] == u'.') {
    fraction = static_cast<std::size_t>(__builtin_ctz(other >> (k + 1)));
    if (fraction == 0 || whole + fraction > 19 || k + 1 + fraction >= 24) return false;
    k += 1 + fraction;
    scale = -static_cast<int64_t>(fraction);
    real = true;
  }
  std::size_t fractionEnd = k;
  if (p[k] == u'e' || p[k] == u'E') {
    k = ReadExponent(p, n, k, &scale);
    if (k == 0) return false;
    real = true;
  }
  uint64_t value = 0;
  if (!real || realDigits) {
    value = RunValue(p + wholeEnd, whole);
    if (fraction != 0) value = value * kPowersOfTenTo19.of[fraction] + RunValue(p + fractionEnd, fraction);
  }
  d->length = k;
  d->real = real;
  d->negative = start != 0;
  d->exact = true;
  d->digits = value;
  d->scale = scale;
  if (k <= kPackedNumberChars) MakeNodeText(units, k, d);
  return true;
}
#endif

}  // namespace

bool ScanDecimalUnits(const char16_t* p, std::size_t n, std::size_t before, DecimalToken* d, bool realDigits) noexcept {
#if defined(__SSE2__)
  if (n >= 24 && before >= 24 && ScanShortDecimal(p, n, realDigits, d)) return true;
#endif
  std::size_t k = 0;
  bool negative = k < n && p[k] == u'-';
  if (negative) ++k;
  Digits digits;
  int64_t scale = 0;
  std::size_t start = k;
  while (k < n && p[k] == u'0') ++k;  // leading zeros are no significant digits
  k += AddDigitRun(p + k, n - k, before + k, &digits);
  if (k == start) return false;
  scale += static_cast<int64_t>(digits.dropped);
  bool exact = digits.dropped == 0;
  bool real = false;
  if (k < n && p[k] == u'.') {
    std::size_t fraction = ++k;
    if (digits.count == 0) {
      while (k < n && p[k] == u'0') ++k;
      scale -= static_cast<int64_t>(k - fraction);
    }
    int32_t kept = digits.count;
    std::size_t dropped = digits.dropped;
    k += AddDigitRun(p + k, n - k, before + k, &digits);
    if (k == fraction) return false;
    scale -= digits.count - kept;  // dropped fraction digits do not change the scale
    if (digits.dropped != dropped) exact = false;
    real = true;
  }
  if (k < n && (p[k] == u'e' || p[k] == u'E')) {
    k = ReadExponent(p, n, k, &scale);
    if (k == 0) return false;
    real = true;
  }
  d->length = k;
  d->real = real;
  d->negative = negative;
  d->exact = exact;
  d->digits = digits.value;
  d->scale = scale;
  return true;
}

void PackNumberUnits(const char16_t* p, std::size_t n, uint64_t* low, uint32_t* high) noexcept {
#if defined(__SSE2__)
  const auto* at = reinterpret_cast<const __m128i*>(p);
  const __m128i units[3] = {_mm_loadu_si128(at), _mm_loadu_si128(at + 1), _mm_loadu_si128(at + 2)};
  PackCodes(units, n, low, high);
#else
  uint64_t packed = 0;
  uint32_t rest = 0;
  std::size_t m = n < 20 ? n : 20;
  for (std::size_t k = 0; k < m; ++k) {
    if (k < 16) packed |= static_cast<uint64_t>(NumberCode(p[k])) << (4 * k);
    else rest |= NumberCode(p[k]) << (4 * (k - 16));
  }
  *low = packed;
  *high = rest;
#endif
}

bool StandardReal(const DecimalToken& d, double* value) noexcept {
  if (d.exact) return DecimalToDouble(d.digits, d.scale, d.negative, value);
  double low;
  double high;
  if (!DecimalToDouble(d.digits, d.scale, d.negative, &low) || !DecimalToDouble(d.digits + 1, d.scale, d.negative, &high)) {
    return false;
  }
  uint64_t lowBits;
  uint64_t highBits;
  std::memcpy(&lowBits, &low, sizeof low);
  std::memcpy(&highBits, &high, sizeof high);
  if (lowBits != highBits) return false;
  *value = low;
  return true;
}

double ReadRealToken(const char* text, std::size_t n) noexcept {
  DecimalToken d;
  double value;
  if (ScanDecimal(text, n, &d) && d.length == n && StandardReal(d, &value)) return value;
  return platform::ReadDecimalReal(text, n);
}

int64_t DecimalToInt64(const DecimalToken& d) noexcept {
  const uint64_t limit = d.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (!d.exact || d.digits > limit) return d.negative ? INT64_MIN : INT64_MAX;
  return d.negative ? static_cast<int64_t>(0 - d.digits) : static_cast<int64_t>(d.digits);
}

}  // namespace xt::json::detail
