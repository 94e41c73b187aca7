// The host's paths and folders, in UTF-8 (the host's own texts; the platform's calls take code page 936), and the
// PluginKey it makes for a run. Thread-safe.
#pragma once

#include <string>

namespace xt::host {

// The folder and the name joined with this system's separator; JoinPath(folder, "") ends the folder with one.
std::string JoinPath(const std::string& folder, const std::string& name);
inline std::string WithSeparator(const std::string& folder) { return JoinPath(folder, ""); }

// Creates a folder and its missing parents. False when it cannot be made.
bool MakeDirectories(const std::string& utf8Path);

// The path made absolute against the current directory. A path with a separator or a drive first counts as absolute
// on either system, as scenario files write them.
std::string AbsolutePath(const std::string& utf8Path);

// A fresh random PluginKey: 32 hexadecimal digits.
std::string RandomPluginKey();

}  // namespace xt::host
