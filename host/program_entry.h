// The program xingtang-host without its entry: the system's entry (host/system/<system>/program_entry.cpp) hands it
// the command line's arguments as UTF-8, without the program's own name.
#pragma once

#include <string>
#include <vector>

namespace xt::host {

// Runs the substitute host; returns its exit code (host/session.h, host/guarded_call.h).
int RunProgram(const std::vector<std::string>& args);

}  // namespace xt::host
