/*
 * Converts path texts between code page 936 and UTF-8, going through UTF-16 in both directions.
 * The output buffers start at an upper bound and are then cut to the length the converter returns.
 */
#include "platform/posix/native_path.h"

#include "platform/codepage936.h"
#include "platform/utf8.h"

namespace xt::platform {

std::string NativePath(std::string_view gbk) {
  std::u16string wide(gbk.size(), u'\0');
  wide.resize(GbkToWide(gbk.data(), gbk.size(), wide.data()));
  return Utf16ToUtf8(wide);
}

Text FromNativePath(std::string_view utf8) {
  std::u16string wide;
  wide.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* end = p + utf8.size();
  while (p < end) {
    unsigned char b = *p;
    char32_t c = u'?';
    // Continuation bytes that must follow this lead byte; 99 marks a byte that cannot lead.
    std::size_t extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 99;
    if (extra == 0) {
      c = b;
      ++p;
    } else if (extra <= 3 && static_cast<std::size_t>(end - p) > extra) {
      // Keeps the lead byte's payload bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
      c = b & (0x3F >> extra);
      bool valid = true;
      for (std::size_t k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) valid = false;
        c = (c << 6) | (p[k] & 0x3F);
      }
      if (valid) {
        p += extra + 1;
      } else {
        c = u'?';
        // Skips the lead byte alone, so the bytes after it are decoded afresh.
        ++p;
      }
    } else {
      ++p;
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c < 0x10000) {
      wide += static_cast<char16_t>(c);
    } else {
      wide += u'?';
    }
  }
  std::string gbk(wide.size() * 2, '\0');
  gbk.resize(WideToGbk(wide.data(), wide.size(), gbk.data()));
  return Text(gbk);
}

}  // namespace xt::platform
