#include "platform/posix/native_path.h"

#include <vector>

#include "platform/codepage936.h"

namespace xt::platform {

namespace {
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string NativePath(std::string_view gbk) {
  std::vector<char16_t> wide(gbk.size());
  std::size_t units = GbkToWide(gbk.data(), gbk.size(), wide.data());
  std::string out;
  out.reserve(units * 3);
  for (std::size_t k = 0; k < units; ++k) {
    char32_t c = wide[k];
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units && wide[k + 1] >= 0xDC00 && wide[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++k] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

Text FromNativePath(std::string_view utf8) {
  std::u16string wide;
  wide.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* end = p + utf8.size();
  while (p < end) {
    unsigned char b = *p;
    char32_t c = u'?';
    std::size_t extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 99;
    if (extra == 0) {
      c = b;
      ++p;
    } else if (extra <= 3 && static_cast<std::size_t>(end - p) > extra) {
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
