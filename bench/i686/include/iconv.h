// The iconv interface for the i686 benchmark build, where mingw-w64 has no iconv: conversions between code page
// 936 ("GBK", "CP936"), "UTF-8" and "UTF-16LE" done by the Win32 calls (MultiByteToWideChar and
// WideCharToMultiByte, through UTF-16), so that the benchmarks' "iconv + RapidJSON" peer runs on Windows as a
// Windows program would convert. Only what the benchmarks use: whole-buffer conversions; a failed conversion
// returns (size_t)-1 with errno set, and nothing is consumed.
#pragma once

#include <cstddef>

using iconv_t = void*;

iconv_t iconv_open(const char* to, const char* from);
std::size_t iconv(iconv_t converter, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int iconv_close(iconv_t converter);
