/*
 * Tests and joins path texts byte by byte; JoinPath relies on EndsWithSeparator, which in code
 * page 936 must pair bytes from the front.
 */
#include "platform/paths.h"

#include "platform/ascii_text.h"

namespace xt::platform {

namespace {
bool IsLeadByte(char c) noexcept {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}
}  // namespace

bool EndsWithSeparator(std::string_view path, PathStyle style, PathText text) noexcept {
  if (text == PathText::Utf8) return !path.empty() && IsSeparator(style, path.back());
  // Walk the characters from the start: only a single-byte character can be a separator.
  bool lastIsSeparator = false;
  for (std::size_t k = 0; k < path.size(); ++k) {
    // The bytes 0x81 0x81 0x5C end in a real separator, since the first two pair up, while 0x81
    // 0x5C does not. A lead byte at the very end has no trail and is judged alone.
    if (IsLeadByte(path[k]) && k + 1 < path.size()) {
      ++k;
      lastIsSeparator = false;
    } else {
      lastIsSeparator = IsSeparator(style, path[k]);
    }
  }
  return lastIsSeparator;
}

bool IsAbsolutePath(std::string_view path, PathStyle style) noexcept {
  if (path.empty()) return false;
  if (IsSeparator(style, path[0])) return true;
  if (style != PathStyle::Windows || path.size() < 2 || path[1] != ':') return false;
  return IsAsciiLetter(path[0]);
}

std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style, PathText text) {
  std::string joined(folder);
  // An empty name still gets the separator: "a" becomes "a/" in Posix style.
  if (!folder.empty() && !EndsWithSeparator(folder, style, text)) joined += Separator(style);
  joined += name;
  return joined;
}

}  // namespace xt::platform
