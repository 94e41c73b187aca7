// Code page 936 <-> UTF-16 on the posix backend: the public functions check their arguments and hand the text to
// the routines of codepage936_kernels.h, the fastest set the processor runs, chosen on the first call.
#include "platform/codepage936.h"

#include "platform/posix/codepage936_kernels.h"

namespace xt::platform {

namespace detail {

const CodePage936Kernels& SelectedCodePage936Kernels() noexcept {
  static const CodePage936Kernels& selected = [] () -> const CodePage936Kernels& {
    const CodePage936Kernels* fast = Ssse3CodePage936Kernels();
    return fast != nullptr ? *fast : PortableCodePage936Kernels();
  }();
  return selected;
}

}  // namespace detail

namespace {
const unsigned char* Bytes(const char* gbk) noexcept { return reinterpret_cast<const unsigned char*>(gbk); }
}  // namespace

std::size_t GbkToWideLength(const char* gbk, std::size_t n) noexcept {
  if (gbk == nullptr || n == 0) return 0;
  return detail::SelectedCodePage936Kernels().gbkToWideLength(Bytes(gbk), n);
}

std::size_t GbkToWide(const char* gbk, std::size_t n, char16_t* wide) noexcept {
  if (gbk == nullptr || wide == nullptr || n == 0) return 0;
  return detail::SelectedCodePage936Kernels().gbkToWide(Bytes(gbk), n, wide);
}

std::size_t WideToGbkLength(const char16_t* wide, std::size_t n) noexcept {
  if (wide == nullptr || n == 0) return 0;
  return detail::SelectedCodePage936Kernels().wideToGbkLength(wide, n);
}

std::size_t WideToGbk(const char16_t* wide, std::size_t n, char* gbk) noexcept {
  if (wide == nullptr || gbk == nullptr || n == 0) return 0;
  return detail::SelectedCodePage936Kernels().wideToGbk(wide, n, reinterpret_cast<unsigned char*>(gbk));
}

}  // namespace xt::platform
