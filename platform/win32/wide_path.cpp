/*
 * Converts text between code page 936 and UTF-16 by filling a worst-case buffer, then cutting it
 * to the length the converter returns.
 */
#include "platform/win32/wide_path.h"

#include <string>

#include "platform/codepage936.h"

namespace xt::platform {

std::wstring ToWide(std::string_view gbk) {
  std::u16string wide(gbk.size(), u'\0');
  wide.resize(GbkToWide(gbk.data(), gbk.size(), wide.data()));
  return std::wstring(wide.begin(), wide.end());
}

Text FromWide(std::wstring_view wide) {
  std::u16string units(wide.begin(), wide.end());
  // Two bytes per UTF-16 unit is the most code page 936 needs: 3 units reserve 6 bytes.
  std::string gbk(units.size() * 2, '\0');
  gbk.resize(WideToGbk(units.data(), units.size(), gbk.data()));
  return Text(gbk);
}

}  // namespace xt::platform
