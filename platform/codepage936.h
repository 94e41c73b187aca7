// Code page 936 (GBK) <-> UTF-16, exactly as Windows converts (MultiByteToWideChar / WideCharToMultiByte with code
// page 936 and no flags).
//
// Windows: the real calls. Linux: a table generated once under Wine from the real calls (codepage936_table.*),
// read by the routines that suit the processor (posix/codepage936_kernels.h). Both agree on every code: every single byte, every double-byte sequence and
// every UTF-16 unit in the reverse direction. Characters the code page cannot represent become "?"; invalid or
// truncated multi-byte sequences are handled as MultiByteToWideChar handles them.
//
// Pure functions, thread-safe. A null source with length 0 is the empty text. Lengths are in bytes (GBK side) and
// in UTF-16 units (wide side); no terminator is read or written.
#pragma once

#include <cstddef>

namespace xt::platform {

// The number of UTF-16 units that `n` GBK bytes convert to. Never more than n.
std::size_t GbkToWideLength(const char* gbk, std::size_t n) noexcept;

// Converts `n` GBK bytes into `wide`, which must have room for at least GbkToWideLength(gbk, n) units (n is always
// enough). Returns the number of units written.
std::size_t GbkToWide(const char* gbk, std::size_t n, char16_t* wide) noexcept;

// The number of GBK bytes that `n` UTF-16 units convert to. Never more than 2 * n.
std::size_t WideToGbkLength(const char16_t* wide, std::size_t n) noexcept;

// Converts `n` UTF-16 units into `gbk`, which must have room for WideToGbkLength(wide, n) bytes (2 * n is always
// enough). Returns the number of bytes written.
std::size_t WideToGbk(const char16_t* wide, std::size_t n, char* gbk) noexcept;

}  // namespace xt::platform
