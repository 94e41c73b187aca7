// The modal message box of the ErrorReporter, and ending the process after it.
//
// Windows: MessageBoxW with no owner window, the texts converted from code page 936. Linux: the title and the text
// written to standard error as they are (code page 936 bytes), each followed by a line break.
//
// Test seam: when the environment variable XT_MESSAGE_BOX_TO_STDERR is set to 1, Windows writes to standard error as
// Linux does, so no test ever shows a modal box.
#pragma once

#include <cstdint>
#include <string_view>

namespace xt::platform {

// Message-box style 48: warning icon, one OK button.
inline constexpr uint32_t kMessageBoxWarning = 48;

// Shows the box and waits until it is closed (Windows), or writes the lines (Linux and the seam).
void ShowMessageBox(std::string_view text, std::string_view title, uint32_t style) noexcept;

// Ends the process at once with the exit code, running no further module code.
[[noreturn]] void EndProcess(int exitCode) noexcept;

}  // namespace xt::platform
