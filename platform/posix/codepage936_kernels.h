// The conversion routines behind platform/codepage936.h on the posix backend, in sets: a portable one that runs
// everywhere and, on x86-64, one that needs SSSE3 and POPCNT. The public functions use the best set the processor
// supports, chosen once; the tests run every set that the processor supports.
//
// The routines take the same arguments as the public functions, with non-null pointers; they are pure and
// thread-safe, and every set converts every input to the same result.
#pragma once

#include <cstddef>

namespace xt::platform::detail {

struct CodePage936Kernels {
  const char* name;
  std::size_t (*gbkToWideLength)(const unsigned char* gbk, std::size_t n) noexcept;
  std::size_t (*gbkToWide)(const unsigned char* gbk, std::size_t n, char16_t* wide) noexcept;
  std::size_t (*wideToGbkLength)(const char16_t* wide, std::size_t n) noexcept;
  std::size_t (*wideToGbk)(const char16_t* wide, std::size_t n, unsigned char* gbk) noexcept;
};

// Character by character between ASCII blocks (16 bytes at a time with SSE2 where the compiler targets it).
const CodePage936Kernels& PortableCodePage936Kernels() noexcept;

// Classifies 64-byte blocks and looks up only at lead bytes (decoding), eight units at a time (encoding). Null when
// the build has no such set or the processor lacks SSSE3 or POPCNT.
const CodePage936Kernels* Ssse3CodePage936Kernels() noexcept;

// The set the public functions use.
const CodePage936Kernels& SelectedCodePage936Kernels() noexcept;

}  // namespace xt::platform::detail
