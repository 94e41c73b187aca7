/*
 * Shows a message in a box or, when an environment variable asks for it, on standard error, and
 * ends the process. The variable is read on every call. Standard error gets the bytes unconverted;
 * the box gets UTF-16.
 */
#include "platform/message_box.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide_path.h"

namespace xt::platform {

namespace {
bool BoxGoesToStandardError() noexcept {
  wchar_t value[4] = {};
  DWORD n = ::GetEnvironmentVariableW(L"XT_MESSAGE_BOX_TO_STDERR", value, 4);
  // The count excludes the terminator, so "1" gives 1 and passes, while "10" gives 2 and an unset
  // variable 0.
  return n == 1 && value[0] == L'1';
}

void WriteAll(HANDLE out, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    DWORD written = 0;
    // A write may be partial, hence the loop; stopping at zero bytes written keeps it from
    // spinning forever.
    if (!::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}
}  // namespace

void ShowMessageBox(std::string_view text, std::string_view title, uint32_t style) noexcept {
  if (BoxGoesToStandardError()) {
    HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
    WriteAll(out, title);
    WriteAll(out, "\n");
    WriteAll(out, text);
    WriteAll(out, "\n");
    return;
  }
  std::wstring wideText = ToWide(text);
  std::wstring wideTitle = ToWide(title);
  ::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), style);
}

void EndProcess(int exitCode) noexcept { ::ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace xt::platform
