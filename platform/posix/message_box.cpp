/*
 * Shows a message box as plain text on standard error, title first, and ends the process on
 * request.
 */
#include "platform/message_box.h"

#include <unistd.h>

namespace xt::platform {

namespace {
void WriteAll(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    // A failed or zero-length write drops the rest, so the loop cannot spin.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}
}  // namespace

void ShowMessageBox(std::string_view text, std::string_view title, uint32_t /*style*/) noexcept {
  WriteAll(title);
  WriteAll("\n");
  WriteAll(text);
  WriteAll("\n");
}

// _exit skips atexit handlers and static destructors.
void EndProcess(int exitCode) noexcept { ::_exit(exitCode); }

}  // namespace xt::platform
