// Files and directories, addressed by code page 936 paths on both platforms.
//
// Windows: the W calls after converting the path from code page 936 (never the A calls: Wine's ANSI code page is
// 1252). Linux: the path is converted from code page 936 to UTF-8, the file system's encoding. An empty path names
// nothing: every operation on it fails. Thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/bytes.h"

namespace xt::platform {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Reads the whole file into *out (replacing it). False, with *out left as it was, when the file cannot be opened or
// read, is larger than Bytes can hold, or is not a regular disk file: a FIFO, a pipe, a socket or a device is
// refused at once, without waiting for a writer or reading from it.
bool ReadWholeFile(std::string_view path, Bytes* out) noexcept;

// Creates or truncates the file and writes `n` bytes. False when the file cannot be created or not every byte was
// written (the file may then be partly written).
bool WriteWholeFile(std::string_view path, const void* data, std::size_t n) noexcept;

// True when a file or a directory exists at the path.
bool PathExists(std::string_view path) noexcept;

// True when a directory exists at the path.
bool DirectoryExists(std::string_view path) noexcept;

// Creates one directory (its parent must exist). True when it was created or already exists as a directory.
bool CreateDirectoryAt(std::string_view path) noexcept;

// Deletes a file. True when it was deleted; false when it did not exist or cannot be deleted.
bool DeleteFileAt(std::string_view path) noexcept;

// Moves `from` to `to` only when nothing exists at `to`; never replaces. True when moved.
bool MoveFileNoReplace(std::string_view from, std::string_view to) noexcept;

}  // namespace xt::platform
