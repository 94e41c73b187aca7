#include "hostapi/voice/voice_paths.h"

#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/codepage936.h"
#include "platform/process.h"

namespace xt::hostapi::voice {

namespace {

bool IsLeadByte(char c) noexcept {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

using platform::IsSeparator;

using platform::UpperAscii;

bool IsDriveLetter(char c) noexcept { return platform::IsAsciiLetter(c); }

// True when the path starts with a drive prefix "X:".
bool HasDrive(std::string_view path) noexcept { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':'; }

// The drive ("D:") or share ("\\server\share") a Windows path starts with; empty when it starts with neither.
std::string_view RootOf(std::string_view path) noexcept {
  if (HasDrive(path)) return path.substr(0, 2);
  if (path.size() < 2 || !IsSeparator(PathStyle::Windows, path[0]) || !IsSeparator(PathStyle::Windows, path[1])) {
    return {};
  }
  // "\\server\share": up to the separator after the share's name (or the end).
  std::size_t pieces = 0;
  for (std::size_t k = 2; k < path.size(); ++k) {
    if (IsLeadByte(path[k]) && k + 1 < path.size()) {
      ++k;
    } else if (IsSeparator(PathStyle::Windows, path[k]) && ++pieces == 2) {
      return path.substr(0, k);
    }
  }
  return path;
}

}  // namespace

std::string_view NamePart(PathStyle style, std::string_view path) noexcept {
  std::size_t start = 0;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (IsLeadByte(path[k]) && k + 1 < path.size()) {
      ++k;
    } else if (IsSeparator(style, path[k]) || (style == PathStyle::Windows && k == 1 && HasDrive(path))) {
      start = k + 1;
    }
  }
  return path.substr(start);
}

std::string ResolveAgainst(PathStyle style, std::string_view runDirectory, std::string_view path) {
  if (path.empty()) return {};
  if (style == PathStyle::Posix) {
    if (path.front() == '/') return std::string(path);
    return runDirectory.empty() ? "./" + std::string(path) : JoinPath(style, runDirectory, path);
  }
  bool startsWithSeparator = IsSeparator(style, path.front());
  if (startsWithSeparator && path.size() >= 2 && IsSeparator(style, path[1])) return std::string(path);  // UNC
  if (HasDrive(path)) {
    if (path.size() >= 3 && IsSeparator(style, path[2])) return std::string(path);  // "X:\..."
    // "X:rest": relative to that drive's current folder, which is the run directory on the run directory's drive.
    if (HasDrive(runDirectory) && UpperAscii(runDirectory[0]) == UpperAscii(path[0])) {
      std::string_view rest = path.substr(2);
      return rest.empty() ? std::string(runDirectory) : JoinPath(style, runDirectory, rest);
    }
    return std::string(path);
  }
  if (startsWithSeparator) return std::string(RootOf(runDirectory)) + std::string(path);
  return runDirectory.empty() ? ".\\" + std::string(path) : JoinPath(style, runDirectory, path);
}

std::string WorkBase(PathStyle style, std::string_view folder, std::string_view workName) {
  // "." (0x2E) is never a trail byte of code page 936, so the last one found is a character of its own.
  std::size_t dot = workName.rfind('.');
  return JoinPath(style, folder, dot == std::string_view::npos ? workName : workName.substr(0, dot));
}

bool PassesUnchanged(std::string_view word) noexcept {
  if (!platform::CanPassAsArgument(word)) return false;
  std::vector<char16_t> wide(word.size());
  std::size_t units = platform::GbkToWide(word.data(), word.size(), wide.data());
  std::string back(platform::WideToGbkLength(wide.data(), units), '\0');
  back.resize(platform::WideToGbk(wide.data(), units, back.data()));
  return back == word;
}

}  // namespace xt::hostapi::voice
