// Decimal reals: reading as the Windows C runtime's atof reads (cases measured under Wine) and "%.13g" in the C
// standard's form, the same on both builds; on Linux also against the C library where the two must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/number_text.h"

namespace {

using xt::platform::FormatRealG13;
using xt::platform::kRealTextMax;
using xt::platform::ReadDecimalReal;

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double Read(const std::string& text) { return ReadDecimalReal(text.data(), text.size()); }

std::string Format(double value) {
  char out[kRealTextMax];
  std::size_t n = FormatRealG13(value, out);
  EXPECT_LE(n, kRealTextMax);
  return std::string(out, n);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

TEST(ReadDecimalReal, FormsAtofAccepts) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"0.1", 0.1},
      {"1e21", 1e21},
      {"-0", -0.0},
      {"1.5e-7", 1.5e-7},
      {"1e+20", 1e20},
      {"1e-05", 1e-5},
      {" \t\n\v\f\r1.5", 1.5},
      {"+2", 2.0},
      {"-2.5", -2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1.e5", 1e5},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"1e-", 1.0},
      {"1d5", 1e5},  // the Windows runtime's Fortran-style exponent mark
      {"1D+2", 100.0},
      {"12abc", 12.0},
      {"1,5", 1.0},
      {"0x10", 0.0},
      {"inf", 0.0},
      {"-inf", 0.0},
      {"infinity", 0.0},
      {"nan", 0.0},
      {"", 0.0},
      {"-", 0.0},
      {"-x", 0.0},
      {"+.e1", 0.0},
      {"0e999999", 0.0},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1e99999999999999999999", kInf},
      {"4.9e-324", kDenormMin},
      {"2.4703282292062328e-324", kDenormMin},  // just above half the smallest denormal
      {"2.4703282292062327e-324", 0.0},         // just below
      {"1e-310", 1e-310},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1.7976931348623158e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", kInf},
      {"9007199254740993", 9007199254740992.0},  // halfway: to even
      {"9007199254740995", 9007199254740996.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0." + std::string(400, '0') + "1e400", 0.1},
      {"1" + std::string(400, '0'), kInf},
      {"1" + std::string(1000, '0') + "e-1000", 1.0},
      {"0." + std::string(400, '0') + "1", 0.0},
      // A digit far beyond the 17th still decides a halfway case.
      {"9007199254740993." + std::string(900, '0') + "1", 9007199254740994.0},
      {"9007199254740993." + std::string(900, '0'), 9007199254740992.0},
  };
  for (const Case& c : cases) {
    double got = Read(c.text);
    EXPECT_EQ(Bits(got), Bits(c.value)) << "\"" << c.text.substr(0, 40) << "\" read " << got << ", want " << c.value;
  }
}

TEST(ReadDecimalReal, ReadsOnlyTheGivenBytes) {
  EXPECT_EQ(ReadDecimalReal("123", 2), 12.0);
  EXPECT_EQ(ReadDecimalReal("1e5", 2), 1.0);
  EXPECT_EQ(ReadDecimalReal(nullptr, 0), 0.0);
  EXPECT_EQ(ReadDecimalReal(nullptr, 5), 0.0);
}

TEST(FormatRealG13, CStandardForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1.5e-7, "1.5e-07"},
      {1e20, "1e+20"},
      {1e-5, "1e-05"},
      {1e-4, "0.0001"},
      {5e-5, "5e-05"},
      {100.0, "100"},
      {1e15, "1e+15"},
      {1234567890123.0, "1234567890123"},
      {12345678901234.0, "1.234567890123e+13"},
      {9999999999999.5, "1e+13"},
      {1.0 / 3.0, "0.3333333333333"},
      {2.0 / 3.0, "0.6666666666667"},
      {0.1 + 0.2, "0.3"},
      {1.00000000000049, "1"},
      {1.00000000000051, "1.000000000001"},
      {-12345.678, "-12345.678"},
      {123456789012345678.0, "1.234567890123e+17"},
      {kDenormMin, "4.940656458412e-324"},
      {1.7976931348623157e308, "1.797693134862e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

// The longest texts fit kRealTextMax.
TEST(FormatRealG13, LongestTextsFit) {
  for (double v : {-1.234567890123e-308, -kDenormMin, -1.797693134862e+308, -0.0001234567890123}) {
    EXPECT_LE(Format(v).size(), 20u);
  }
}

// Formatting and reading back with 17 digits is exact; reading our 13-digit text gives the 13-digit value.
TEST(NumberText, RoundTripOfThirteenDigits) {
  std::mt19937_64 random(13);
  for (int k = 0; k < 20000; ++k) {
    uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    std::string text = Format(v);
    double back = Read(text);
    EXPECT_EQ(Format(back), text) << text;
  }
}

#if !defined(_WIN32)
// glibc's printf and strtod are correct and use the C standard's forms; in the "C" locale they must agree with ours
// on every finite value and every plain decimal text.
TEST(NumberText, AgreesWithTheCLibrary) {
  std::mt19937_64 random(2024);
  char expected[64];
  int failures = 0;
  for (int k = 0; k < 200000; ++k) {
    uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (k % 2 == 0) v = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<int>(random() % 12));
    if (!std::isfinite(v)) continue;
    std::snprintf(expected, sizeof expected, "%.13g", v);
    if (Format(v) != expected && failures++ < 10) ADD_FAILURE() << Format(v) << " vs " << expected;
  }
  for (int k = 0; k < 100000; ++k) {
    std::string text = k % 3 == 0 ? "-" : "";
    std::size_t digits = 1 + random() % 25;
    for (std::size_t j = 0; j < digits; ++j) text += static_cast<char>('0' + random() % 10);
    if (random() % 2) text.insert(random() % text.size() + (text[0] == '-' ? 1 : 0), ".");
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
    double want = std::strtod(text.c_str(), nullptr);
    double got = Read(text);
    if (Bits(got) != Bits(want) && failures++ < 10) ADD_FAILURE() << text << ": " << got << " vs " << want;
  }
  EXPECT_EQ(failures, 0);
}
#endif

}  // namespace
