// The plugin's data folder: the folder the host keeps for each plugin ("取插件数据目录"), where a plugin keeps its
// settings and lists, and the two file operations a plugin needs there: where a file is, and creating one safely.
//
// Paths are code page 936. The plugin never changes the host process's current directory: a data directory that is
// empty (the host did not give one) or relative is resolved against the run directory (the host program's folder),
// where the current directory of a freshly started host points. Thread-safe: no shared state beyond a counter.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostapi/host_api.h"
#include "platform/text.h"

namespace xt::kit {

// The path of `fileName` inside `directory`:
//   - a directory that is empty, or relative, is resolved against the run directory;
//   - a separator ("\" on Windows, "/" on Linux) is inserted unless the directory already ends with one. On Windows
//     both "\" and "/" count; the directory is read as code page 936, so the second byte 0x5C of a double-byte
//     character is not taken for a separator.
// (platform/paths.h reads the separators and the absolute forms of both platforms.) The empty Text only when memory
// runs out.
Text JoinDataPath(std::string_view directory, std::string_view fileName) noexcept;

// The path of `fileName` in the data folder the host names now: a call of "取插件数据目录", then JoinDataPath. One
// host call each time, so that a plugin keeps no copy of the folder that could go stale.
Text DataFilePath(hostapi::HostApi& api, std::string_view fileName) noexcept;

enum class FileCreation : uint8_t {
  kExisted,  // something exists at the path; it was left alone
  kCreated,  // the file was created with exactly the given bytes
  kFailed,   // it could not be written; nothing was left behind
};

// Creates the file at `path` with exactly `content` unless something (a file or a folder) exists there. The bytes
// go to a temporary file in the same folder first, which is moved into place only if the path is still free; a
// temporary that could not be written completely, or lost the race to another creator, is removed. So the file is
// never seen partly written and an existing one is never replaced: a user's edits survive every later call.
FileCreation CreateFileIfMissing(std::string_view path, std::string_view content) noexcept;

}  // namespace xt::kit
