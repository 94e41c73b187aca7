// Locale-independent reading and writing of decimal reals, the same on both builds.
//
// The C runtimes differ (msvcrt writes 1e+020 and 1.#QNAN, glibc 1e+20 and nan) and a decimal-comma locale breaks
// both, so neither is used: these are our own, common to the Windows and the Linux build.
#pragma once

#include <cstddef>

namespace xt::platform {

// Reads a decimal real the way C atof reads it: leading blanks skipped, the longest valid prefix (sign, digits,
// optional fraction, optional exponent), 0 when there is none. Correctly rounded. `text` is code page 936 / ASCII
// and need not be terminated.
double ReadDecimalReal(const char* text, std::size_t n) noexcept;

// Longest text FormatRealG13 writes, without terminator.
inline constexpr std::size_t kRealTextMax = 32;

// Writes `value` as C "%.13g" does with the C standard's exponent form (1e+20, 1e-05); non-finite values as "nan",
// "inf" and "-inf". Writes no terminator; returns the number of characters (at most kRealTextMax).
std::size_t FormatRealG13(double value, char* out) noexcept;

}  // namespace xt::platform
