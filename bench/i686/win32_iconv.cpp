// The iconv interface of bench/i686/include/iconv.h over the Win32 conversion calls.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "iconv.h"

namespace {

enum class Encoding { kCodePage936, kUtf8, kUtf16Le };

struct Converter {
  Encoding from;
  Encoding to;
};

// Names match without regard to case, but only as a whole: a suffix such as "//IGNORE" is refused.
// On false, *encoding is left unset.
bool Parse(const char* name, Encoding* encoding) {
  if (_stricmp(name, "GBK") == 0 || _stricmp(name, "CP936") == 0) {
    *encoding = Encoding::kCodePage936;
  } else if (_stricmp(name, "UTF-8") == 0) {
    *encoding = Encoding::kUtf8;
  } else if (_stricmp(name, "UTF-16LE") == 0) {
    *encoding = Encoding::kUtf16Le;
  } else {
    return false;
  }
  return true;
}

// Meaningful only for the two byte encodings. UTF-16LE would yield 936 here, so iconv branches on
// it before asking.
UINT CodePageOf(Encoding encoding) { return encoding == Encoding::kUtf8 ? CP_UTF8 : 936; }

// MB_ERR_INVALID_CHARS only where the input must be valid (UTF-8), as iconv refuses invalid input; code page 936
// converts every byte sequence.
DWORD FlagsOf(Encoding encoding) { return encoding == Encoding::kUtf8 ? MB_ERR_INVALID_CHARS : 0; }

}  // namespace

// The target comes first, as in POSIX, while Converter stores the source first. Failure is
// (iconv_t)-1, not null; a successful handle belongs to the caller until iconv_close.
iconv_t iconv_open(const char* to, const char* from) {
  Encoding source;
  Encoding target;
  if (to == nullptr || from == nullptr || !Parse(to, &target) || !Parse(from, &source)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return new Converter{source, target};
}

std::size_t iconv(iconv_t handle, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
  if (in == nullptr || *in == nullptr) return 0;  // a reset: the conversions keep no state
  const auto* converter = static_cast<const Converter*>(handle);
  // The Win32 calls take int lengths, so a larger size would turn negative.
  if (*inLeft > 0x7FFFFFFF || *outLeft > 0x7FFFFFFF) {
    errno = E2BIG;
    return static_cast<std::size_t>(-1);
  }
  // To UTF-16 first.
  std::wstring wide;
  const wchar_t* units;
  int count;
  // wchar_t is 16 bits on Windows, so UTF-16LE input is read in place without a copy.
  if (converter->from == Encoding::kUtf16Le) {
    units = reinterpret_cast<const wchar_t*>(*in);
    count = static_cast<int>(*inLeft / 2);
  } else {
    UINT page = CodePageOf(converter->from);
    int size = static_cast<int>(*inLeft);
    count = MultiByteToWideChar(page, FlagsOf(converter->from), *in, size, nullptr, 0);
    // A count of 0 is also the answer for empty input, which is no error; hence the test of size.
    if (count == 0 && size > 0) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    wide.resize(static_cast<std::size_t>(count));
    MultiByteToWideChar(page, FlagsOf(converter->from), *in, size, wide.data(), count);
    units = wide.data();
  }
  // Then to the target.
  std::size_t bytes;
  if (converter->to == Encoding::kUtf16Le) {
    bytes = static_cast<std::size_t>(count) * 2;
    if (bytes > *outLeft) {
      errno = E2BIG;
      return static_cast<std::size_t>(-1);
    }
    std::memcpy(*out, units, bytes);
  } else {
    UINT page = CodePageOf(converter->to);
    // WideCharToMultiByte rejects a length of 0, so empty input skips the call and writes 0 bytes.
    int written = count == 0 ? 0
                             : WideCharToMultiByte(page, 0, units, count, *out, static_cast<int>(*outLeft),
                                                   nullptr, nullptr);
    if (written == 0 && count > 0) {
      // The error is read before another call can replace it. The caller's pointers are still
      // unmoved here, so after E2BIG it can repeat the whole conversion with a larger buffer.
      errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? E2BIG : EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    bytes = static_cast<std::size_t>(written);
  }
  *in += *inLeft;
  *inLeft = 0;
  *out += bytes;
  *outLeft -= bytes;
  return 0;
}

// Accepts only a handle from a successful iconv_open; the -1 of a failed one must not be passed.
int iconv_close(iconv_t handle) {
  delete static_cast<Converter*>(handle);
  return 0;
}
