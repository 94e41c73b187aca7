#include "platform/process.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide_path.h"

namespace xt::platform {

namespace {
// Appends one word to a command line so that CommandLineToArgvW and the C runtime read it back as exactly that
// word: quoted, every quote escaped, and backslashes doubled where they precede a quote (or the closing quote).
void AppendQuoted(std::wstring& line, const std::wstring& word) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}
}  // namespace

bool CanPassAsArgument(std::string_view word) noexcept { return word.find('\0') == std::string_view::npos; }

ProcessOutcome RunProcess(std::string_view program, const std::vector<Text>& words) noexcept {
  ProcessOutcome outcome;
  if (program.empty() || !CanPassAsArgument(program)) return outcome;
  std::wstring application = ToWide(program);
  std::wstring line;
  AppendQuoted(line, application);
  for (const Text& word : words) {
    if (!CanPassAsArgument(word.view())) return outcome;
    line += L' ';
    AppendQuoted(line, ToWide(word.view()));
  }
  if (line.size() >= 32767) return outcome;  // longer than CreateProcessW accepts

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // No inherited handles, the caller's environment and current directory.
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
    return outcome;
  }
  outcome.started = true;
  // CloseHandle fails only for a handle that is not open. Both handles below were opened by CreateProcessW for this
  // call and are closed once each, so their results are not examined.
  static_cast<void>(::CloseHandle(process.hThread));
  if (::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) outcome.exitCode = static_cast<int>(code);
  }
  static_cast<void>(::CloseHandle(process.hProcess));
  return outcome;
}

}  // namespace xt::platform
