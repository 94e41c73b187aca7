// Path texts: the separators of a path style, whether a path ends with a separator, whether it is absolute, and
// joining a folder and a name. The one routine of the system for each, whatever the layer that joins.
//
// Paths are code page 936 texts read character by character: a double-byte character's trail byte may be 0x5C, the
// backslash, and is never taken for a separator. A UTF-8 text (PathText::Utf8) needs no walk: no byte of a UTF-8
// multi-byte character is below 0x80, so a separator byte is always a character of its own. Both platforms' rules
// are here, chosen by a PathStyle, so that either can be checked on either platform; kNativePathStyle is the one this
// build runs with. Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace xt::platform {

enum class PathStyle : uint8_t {
  Windows,  // separators "\" and "/"; "X:\...", "X:/...", "\..." and "/..." are absolute
  Posix,    // separator "/"; "/..." is absolute; a backslash is an ordinary character
};

inline constexpr PathStyle kNativePathStyle = kPathSeparator == '\\' ? PathStyle::Windows : PathStyle::Posix;

// The encoding of a path text, which decides which bytes can be a separator.
enum class PathText : uint8_t { CodePage936, Utf8 };

// The separator the style writes between the pieces it joins: "\" or "/".
constexpr char Separator(PathStyle style) noexcept { return style == PathStyle::Windows ? '\\' : '/'; }

// True when `c`, standing as a character of its own, is a separator of the style.
constexpr bool IsSeparator(PathStyle style, char c) noexcept {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

// True when the path's last character is a separator (a trailing 0x5C that is a trail byte is none).
bool EndsWithSeparator(std::string_view path, PathStyle style = kNativePathStyle,
                       PathText text = PathText::CodePage936) noexcept;

// True when the path is absolute in the style: it starts with a separator, or (Windows) with a drive "X:" (which
// "X:name", relative to that drive's current folder, counts as too: it names no folder of the caller's).
bool IsAbsolutePath(std::string_view path, PathStyle style = kNativePathStyle) noexcept;

// `folder` and `name` joined with one separator of the style between them: none is added when the folder is empty
// or already ends with one.
std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style = kNativePathStyle,
                     PathText text = PathText::CodePage936);

}  // namespace xt::platform
