// The run directory: the folder of the host process's executable, in code page 936, without a trailing separator.
//
// Windows: GetModuleFileNameW(NULL) with a growing buffer (long paths are not cut at MAX_PATH). Linux: the target
// of /proc/self/exe. The plugin never changes the process's current directory; relative paths it uses are resolved
// against this folder. Thread-safe.
#pragma once

#include "platform/text.h"

namespace xt::platform {

// The run directory; the empty Text when it cannot be determined.
Text RunDirectory() noexcept;

// The full path of the host process's executable; the empty Text when it cannot be determined.
Text ExecutablePath() noexcept;

}  // namespace xt::platform
