/*
 * Joins, completes and creates paths, and draws random keys. Paths come in as UTF-8; only folder
 * creation converts them to code page 936, while a relative path is completed from the current
 * directory and then joined like the others.
 */
#include "host/folders.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "host/text_convert.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace xt::host {

std::string JoinPath(const std::string& folder, const std::string& name) {
  return platform::JoinPath(folder, name, platform::kNativePathStyle, platform::PathText::Utf8);
}

bool MakeDirectories(const std::string& utf8) {
  std::string path = Utf8ToCp936(utf8);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (path.empty() || platform::DirectoryExists(path)) return true;
  // Parents are made from the outermost inwards: "a/b/c" tries "a", then "a/b", and the last call
  // makes the whole path. Starting at 1 skips a leading separator, and a bare drive such as "C:"
  // is passed over.
  for (std::size_t k = 1; k < path.size(); ++k) {
    if (path[k] != '/' && path[k] != '\\') continue;
    std::string prefix = path.substr(0, k);
    if (prefix.back() == ':' || platform::DirectoryExists(prefix)) continue;
    if (!platform::CreateDirectoryAt(prefix)) return false;
  }
  return platform::CreateDirectoryAt(path);
}

std::string AbsolutePath(const std::string& utf8) {
  if (platform::IsAbsolutePath(utf8, platform::PathStyle::Windows)) return utf8;
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  // Without a current directory the path goes back still relative.
  if (error) return utf8;
  std::u8string base = current.u8string();
  return JoinPath(std::string(base.begin(), base.end()), utf8);
}

std::string RandomPluginKey() {
  std::random_device device;
  std::string key;
  const char digits[] = "0123456789abcdef";
  for (int k = 0; k < 32; ++k) key += digits[device() % 16];
  return key;
}

}  // namespace xt::host
