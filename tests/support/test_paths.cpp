#include "tests/support/test_paths.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_directory.h"
#include "platform/tick.h"

namespace xt::test {

std::string BinDirectory() { return std::string(platform::RunDirectory().view()); }

std::string PluginLibraryPath() { return JoinPath(BinDirectory(), LibraryFileName("xingtang")); }

std::string LibraryFileName(std::string_view name) {
#if defined(_WIN32)
  return std::string(name) + ".dll";
#else
  return "lib" + std::string(name) + ".so";
#endif
}

std::string PluginFileSuffix() {
#if defined(_WIN32)
  return ".dll";
#else
  return ".so";
#endif
}

std::string HostProgramPath() {
#if defined(_WIN32)
  return JoinPath(BinDirectory(), "xingtang-host.exe");
#else
  return JoinPath(BinDirectory(), "xingtang-host");
#endif
}

std::string JoinPath(std::string_view folder, std::string_view name) { return platform::JoinPath(folder, name); }

std::string SourcePath(std::string_view relative) {
  std::string path = std::string(XT_SOURCE_DIR) + "/" + std::string(relative);
#if defined(_WIN32)
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  path.insert(0, "Z:");
#endif
  return path;
}

TemporaryDirectory::TemporaryDirectory() {
  static std::atomic<unsigned> counter{0};
  std::string root = JoinPath(BinDirectory(), "test-tmp");
  platform::CreateDirectoryAt(root);
  // Test programs run side by side and may start within the same millisecond: a random part keeps their folders
  // apart (creating a folder that exists succeeds, so the existence test alone could hand two programs one folder).
  static const unsigned long long process = (static_cast<unsigned long long>(std::random_device{}()) << 32) ^
                                            std::random_device{}();
  for (;;) {
    std::string candidate = JoinPath(root, "t" + std::to_string(platform::TickCountMs()) + "-" +
                                               std::to_string(process) + "-" + std::to_string(counter.fetch_add(1)));
    if (!platform::PathExists(candidate) && platform::CreateDirectoryAt(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The folder name is ASCII, so the narrow path is the same on both platforms.
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

}  // namespace xt::test
