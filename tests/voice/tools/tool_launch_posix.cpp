// Linux: the real tool is started from the same argument list through the platform layer.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/process.h"
#include "platform/text.h"
#include "tests/voice/tools/tool_calls.h"
#include "tests/voice/tools/tool_launch.h"

namespace xt::test::voice {

int LaunchTool(std::string_view target, const std::vector<std::u16string>& words) {
  // The platform layer takes code page 936 texts and hands them to the program as UTF-8.
  std::vector<Text> arguments;
  arguments.reserve(words.size());
  for (const std::u16string& word : words) arguments.emplace_back(Utf16ToCp936(word));
  platform::ProcessOutcome outcome = platform::RunProcess(Utf16ToCp936(Utf8ToUtf16(target)), arguments);
  if (!outcome.started) {
    std::fprintf(stderr, "voice tool wrapper: cannot start %.*s\n", static_cast<int>(target.size()), target.data());
    return 127;
  }
  return outcome.exitCode < 0 ? 128 : outcome.exitCode;
}

std::u16string RawCommandLine() { return {}; }

std::string InheritedDescriptors() {
  // Each open descriptor is a link in /proc/self/fd; looking at the links opens none.
  std::string open;
  for (int fd = 3; fd < 1024; ++fd) {
    std::error_code ignored;
    if (!std::filesystem::is_symlink("/proc/self/fd/" + std::to_string(fd), ignored)) continue;
    if (!open.empty()) open += ' ';
    open += std::to_string(fd);
  }
  return open;
}

bool RedirectOutput(std::string_view path) {
  // The file system's names are UTF-8; the C library's streams keep their descriptors 1 and 2 when reopened.
  std::string native = Utf16ToUtf8(Cp936ToUtf16(path));
  return std::freopen(native.c_str(), "ab", stdout) != nullptr && std::freopen(native.c_str(), "ab", stderr) != nullptr;
}

}  // namespace xt::test::voice
