// Where a test finds the built binaries and the repository's files, and a temporary folder per test.
// Paths are code page 936 texts in the form the platform layer opens (on Windows, unix paths are reached through
// Wine's Z: drive).
#pragma once

#include <string>
#include <string_view>

namespace xt::test {

// The folder of the running test program (build/<preset>/bin), without a trailing separator.
std::string BinDirectory();

// The built plugin library next to the test program: libxingtang.so or xingtang.dll.
std::string PluginLibraryPath();

// The file name a shared library target gets from the build: lib<name>.so or <name>.dll.
std::string LibraryFileName(std::string_view name);

// The end of a plugin file's name, for targets built without the "lib" prefix: ".so" or ".dll".
std::string PluginFileSuffix();

// The substitute host next to the test program: xingtang-host or xingtang-host.exe.
std::string HostProgramPath();

// A path inside the repository, given with "/" separators relative to its root.
std::string SourcePath(std::string_view relative);

// Joins two path pieces with the platform's separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// A fresh, empty folder under the bin directory, removed with everything in it when the object is destroyed.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return JoinPath(path_, name); }

 private:
  std::string path_;
};

}  // namespace xt::test
