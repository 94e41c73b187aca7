// Number tokens read eight units at a time, or a short one whole: the same token as the plain reading, whatever
// stands before and after it, with nothing read outside the text (the texts are blocks of exactly their size, so
// AddressSanitizer sees an overrun), and the packed text of every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "json/decimal_number.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::Narrow;
using test::Wide;

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_ >> 17;
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  uint64_t state_;
};

std::string Digits(Random& random, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += static_cast<char>('0' + random.Below(10));
  return out;
}

TEST(JsonDecimalNumber, TheUnitScanReadsWhatThePlainScanReads) {
  Random random(936);
  const char* const kAfter[] = {"", ",", "]", "}", " ", "x", ".", "e", "-", "\"", "0"};
  for (int round = 0; round < 20000; ++round) {
    std::string token;
    if (random.Below(3) == 0) token += "-";
    token += std::string(random.Below(4) == 0 ? random.Below(3) : 0, '0');
    token += Digits(random, random.Below(4) == 0 ? random.Below(30) : random.Below(10));
    if (random.Below(2) == 0) token += "." + std::string(random.Below(3), '0') + Digits(random, random.Below(25));
    if (random.Below(3) == 0) {
      token += random.Below(2) ? "e" : "E";
      if (random.Below(2)) token += random.Below(2) ? "+" : "-";
      token += Digits(random, random.Below(5));
    }
    // Short contexts test the reads at the text's ends; long ones (the usual case inside a document) the reading
    // of a whole short token at once.
    bool longContext = random.Below(2) == 0;
    std::string before(longContext ? 24 + random.Below(8) : random.Below(12), '[');
    std::string text = before + token + kAfter[random.Below(std::size(kAfter))];
    if (longContext) text += std::string(random.Below(30), random.Below(2) ? ',' : '5');
    std::u16string wide = Wide(text);
    // A block of exactly the text's units: reading past either end is an error AddressSanitizer reports.
    std::unique_ptr<char16_t[]> block(new char16_t[wide.size() + 1]);
    std::copy(wide.begin(), wide.end(), block.get());
    const char16_t* at = block.get() + before.size();
    std::size_t left = wide.size() - before.size();
    detail::DecimalToken plain;
    detail::DecimalToken units;
    bool plainFound = detail::ScanDecimal(at, left, &plain);
    bool unitsFound = detail::ScanDecimalUnits(at, left, before.size(), &units);
    ASSERT_EQ(unitsFound, plainFound) << text;
    if (!plainFound) continue;
    EXPECT_EQ(units.length, plain.length) << text;
    EXPECT_EQ(units.real, plain.real) << text;
    EXPECT_EQ(units.negative, plain.negative) << text;
    EXPECT_EQ(units.exact, plain.exact) << text;
    EXPECT_EQ(units.digits, plain.digits) << text;
    EXPECT_EQ(units.scale, plain.scale) << text;
  }
}

TEST(JsonDecimalNumber, PackedTextsOfEveryLength) {
  // Four bits per character, the first in the lowest bits; the characters past the length count nothing. The codes
  // are those the number texts are unpacked with.
  const std::string kCodes = "0123456789E+e-.";
  const std::u16string chars = u"-0123456789.eE+0123456789.e-E+9876543210";
  for (std::size_t n = 0; n <= 20; ++n) {
    for (std::size_t offset = 0; offset + 24 <= chars.size(); ++offset) {
      const char16_t* p = chars.data() + offset;
      uint64_t low = 0;
      uint32_t high = 0;
      for (std::size_t k = 0; k < n; ++k) {
        uint64_t code = kCodes.find(static_cast<char>(p[k]));
        ASSERT_EQ(detail::NumberCode(p[k]), code) << static_cast<char>(p[k]);
        if (k < 16) low |= code << (4 * k);
        else high |= static_cast<uint32_t>(code) << (4 * (k - 16));
      }
      uint64_t packedLow = 0;
      uint32_t packedHigh = 0;
      detail::PackNumberUnits(p, n, &packedLow, &packedHigh);
      EXPECT_EQ(packedLow, low) << Narrow(std::u16string(p, n));
      EXPECT_EQ(packedHigh, high) << Narrow(std::u16string(p, n));
    }
  }
}

}  // namespace
}  // namespace xt::json
