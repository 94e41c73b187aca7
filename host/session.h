// One run of the substitute host: load a plugin, register it through 初始化, check and show its information reply,
// deliver the events of a scenario or of the interactive prompt, and print what the plugin did.
//
// The log goes to `out` (readable lines, or JSON lines), messages about refusals to `err`. Uploaded pictures, voice
// and videos are saved to the output folder. Faults inside the plugin end the process (exit code 3) with a message
// naming the call; see host/guarded_call.h. Not reentrant: one session per process at a time.
#pragma once

#include <cstdio>
#include <string>

#include "host/scenario.h"

namespace xt::host {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitPluginRefused = 1;  // no plugin, not loadable, no export, malformed reply, broken calls
inline constexpr int kExitBadInput = 2;       // bad command line or scenario

struct SessionOptions {
  std::string pluginPath;                         // UTF-8
  std::string outDirectory = "xingtang-host-out";  // UTF-8; created when missing
  const Scenario* scenario = nullptr;             // null: no scenario
  bool interactive = false;                       // the prompt, after the scenario if there is one
  bool jsonLines = false;
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Runs the session; returns the exit code (kExitSuccess, kExitPluginRefused, kExitBadInput).
int RunSession(const SessionOptions& options);

// Opens a file for writing (binary, truncated) by its UTF-8 path; null when it cannot be opened. On Windows through
// the wide-character call, so the path need not fit the ANSI code page. The caller closes it.
std::FILE* OpenFileForWriting(const std::string& utf8Path);

}  // namespace xt::host
