// The path pieces of the voice operations: the name part of an input path, the resolution of a relative input
// against the run directory, the work base of a call's temporary files, and whether a text reaches a tool unchanged.
//
// All texts are code page 936 and are read character by character: a double-byte character's trail byte may be
// 0x5C, the backslash, and is never taken for a separator. The rules of both platforms are here, chosen by a
// PathStyle, so that either can be checked on either platform; kNativePathStyle is the one this build runs with.
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/paths.h"

namespace xt::hostapi::voice {

// ---------------------------------------------------------------------------------------------------------------------
// Path styles
// ---------------------------------------------------------------------------------------------------------------------

using platform::kNativePathStyle;
using platform::PathStyle;
using platform::Separator;

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// `folder` and `rest` joined with one separator between them (platform::JoinPath).
inline std::string JoinPath(PathStyle style, std::string_view folder, std::string_view rest) {
  return platform::JoinPath(folder, rest, style);
}

// The part of `path` after its last separator (Windows: also after a drive prefix "X:"); the whole path when it has
// none. "C:\voice\a.silk" -> "a.silk"; "a.silk" -> "a.silk"; "C:\voice\" -> "" (a view into `path`).
std::string_view NamePart(PathStyle style, std::string_view path) noexcept;

// `path` as an absolute path: an absolute path as it is; a relative one resolved against `runDirectory` the way the
// process would resolve it with the run directory as its current directory. Windows: "\x" takes the run directory's
// drive ("D:") or share ("\\server\share"); "X:x" on the run directory's drive continues the run directory, on
// another drive it stays as it is (it names that drive's own current folder). The empty path stays empty.
// A relative result never starts with "-", so no tool can read it as an option.
std::string ResolveAgainst(PathStyle style, std::string_view runDirectory, std::string_view path);

// The work base of a call: `folder`, a separator, and `workName` without the extension it ends with (cut at its last
// "."; without a "." the whole name). Only the work name is cut, never the folder: "D:\bot.v2" with the work name
// "1234voice" gives "D:\bot.v2\...\1234voice".
std::string WorkBase(PathStyle style, std::string_view folder, std::string_view workName);

// True when `word` reaches a started program exactly as it is: it can be passed as one argument, and it converts from
// code page 936 to the system's encoding and back without change (no undefined byte, no cut-off double-byte
// character). A word for which this is false would name a different file in the tool.
bool PassesUnchanged(std::string_view word) noexcept;

}  // namespace xt::hostapi::voice
