// Starting an external program from an argument list, without a shell, and waiting for it to end.
//
// Windows: CreateProcessW with the program as the application name, a command line built from the words by the
// quoting rules that CommandLineToArgvW and the C runtime read back (every word arrives as one argument, whatever it
// holds), a hidden window, no inherited handles, the caller's environment and current directory.
// Linux: posix_spawn of the program with the words as argv (no shell), standard input from the null device, no
// descriptor inherited beyond standard output and standard error.
//
// All texts are code page 936. Thread-safe: calls from several threads run their processes independently.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text.h"

namespace xt::platform {

struct ProcessOutcome {
  bool started = false;  // false when the program could not be started
  int exitCode = -1;     // the program's exit code when it started and ended normally
};

// Runs `program` (a path; not searched for on PATH) with `words` as its arguments after argv[0] and waits for it to
// end, with no time limit. argv[0] is the program path itself.
ProcessOutcome RunProcess(std::string_view program, const std::vector<Text>& words) noexcept;

// True when `word` can be passed as exactly one argument on this platform (Windows: no NUL; Linux: no NUL).
bool CanPassAsArgument(std::string_view word) noexcept;

}  // namespace xt::platform
