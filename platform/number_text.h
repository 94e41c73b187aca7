// Locale-independent reading and writing of decimal reals, the same on both builds.
//
// The C runtimes differ (msvcrt writes 1e+020 and 1.#QNAN, glibc 1e+20 and nan) and a decimal-comma locale breaks
// both, so neither is used: these are our own, common to the Windows and the Linux build.
#pragma once

#include <cstddef>

namespace xt::platform {

// Reads a decimal real the way the Windows C runtime's atof reads it (measured under Wine): leading C blanks
// (space, \t \n \v \f \r) skipped, an optional sign, then the longest valid prefix of digits, an optional fraction
// and an optional exponent marked "e", "E", "d" or "D" (taken only when it has digits); 0 when there is no digit.
// "inf", "nan" and "0x10" read as 0 (the last as its leading "0"). Correctly rounded; values beyond the largest
// double give an infinity of their sign, values below half the smallest denormal a zero of their sign. `text` is
// code page 936 / ASCII and need not be terminated; null reads as 0. Thread-safe, allocates nothing.
double ReadDecimalReal(const char* text, std::size_t n) noexcept;

// Longest text FormatRealG13 writes, without terminator.
inline constexpr std::size_t kRealTextMax = 32;

// Writes `value` as C "%.13g" does with the C standard's exponent form (1e+20, 1e-05, at least two exponent digits),
// "-0" for negative zero; non-finite values as "nan" (whatever the sign), "inf" and "-inf". `out` must have room for
// kRealTextMax characters. Writes no terminator; returns the number of characters. Thread-safe.
std::size_t FormatRealG13(double value, char* out) noexcept;

}  // namespace xt::platform
