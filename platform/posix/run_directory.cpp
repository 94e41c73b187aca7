/*
 * Finds the running executable through /proc/self/exe and cuts its directory from that path.
 */
#include "platform/run_directory.h"

#include <unistd.h>

#include <string>

#include "platform/posix/native_path.h"

namespace xt::platform {

Text ExecutablePath() noexcept {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Text();
    // readlink truncates silently, so a full buffer (256 of 256 bytes) means trying again with
    // 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return FromNativePath(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Text RunDirectory() noexcept {
  Text exe = ExecutablePath();
  std::string_view path = exe.view();
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return Text();
  // The slash stays only for the root: "/app" gives "/", "/opt/app" gives "/opt".
  return Text(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace xt::platform
