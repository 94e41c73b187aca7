// Starting the real tool behind a wrapper of the voice tests: on Linux directly, under Wine as a Unix program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xt::test::voice {

// Runs the Unix program at `target` (a UTF-8 path) with `words` after argv[0] and waits for it. Returns its exit
// code, or 127 after a line on standard error when it could not be started.
int LaunchTool(std::string_view target, const std::vector<std::u16string>& words);

// Sends this program's standard output and error, and so the started tool's, to the file at `path` (code page 936,
// appended to). False when it fails.
bool RedirectOutput(std::string_view path);

// The descriptors above 2 open in this program right now (Linux: their numbers, space-separated); empty when there
// are none, and always on Windows. Called first thing, it tells what the program inherited.
std::string InheritedDescriptors();

// The command line exactly as the system handed it to this program (Windows); empty where there is none (Linux).
std::u16string RawCommandLine();

}  // namespace xt::test::voice
