#include "platform/run_directory.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide_path.h"

namespace xt::platform {

Text ExecutablePath() noexcept {
  // A growing buffer: MAX_PATH would cut long paths.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Text();
    if (n < buffer.size()) {
      buffer.resize(n);
      return FromWide(buffer);
    }
    if (buffer.size() >= 32768) return Text();
    buffer.resize(buffer.size() * 2);
  }
}

Text RunDirectory() noexcept {
  Text exe = ExecutablePath();
  std::string_view path = exe.view();
  // The last separator of the path; code page 936 trail bytes may be 0x5C, so walk the text character by character.
  std::size_t last = std::string_view::npos;
  for (std::size_t k = 0; k < path.size(); ++k) {
    auto b = static_cast<unsigned char>(path[k]);
    if (b >= 0x81 && b <= 0xFE && k + 1 < path.size()) {
      ++k;
    } else if (b == '\\' || b == '/') {
      last = k;
    }
  }
  if (last == std::string_view::npos) return Text();
  return Text(path.substr(0, last));
}

}  // namespace xt::platform
