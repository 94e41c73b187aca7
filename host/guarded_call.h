// Calling into a plugin the way a careful host does: a fault inside the plugin ends the host with a message that
// says which call it was, and on i686 every call checks that the callee removed exactly its arguments from the stack.
//
// Faults are caught with the C++ signal handlers for SIGSEGV, SIGILL, SIGFPE, SIGABRT (and SIGBUS where it exists).
// On Windows the C runtime turns access violations, illegal instructions and integer division faults into these
// signals; on Linux they are the kernel's. A fault cannot be survived safely, so the handler prints the prepared
// message and ends the process with exit code 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "contract/host_contract.h"

namespace xt::host {

inline constexpr int kExitPluginCrashed = 3;

// Installs the handlers (idempotent; a later call changes where reports go). The message goes to standard error;
// the log gets it too, as a JSON line when `jsonLines`, else as a "crash" line unless the log is standard output
// (where the message would only repeat).
void InstallFaultHandlers(bool jsonLines, std::FILE* log);

// What the host is doing right now, for the crash message: "the group message callback (event 3, scenario.json:17)".
// UTF-8. Not thread-safe: the host drives the plugin from one thread.
void SetFaultContext(const std::string& activity);
void ClearFaultContext();

// The result of a checked call. `stackError` is the number of bytes by which the callee got the stack wrong (0 when
// it removed exactly its arguments; always 0 where there is only one calling convention).
struct CheckedResult {
  uintptr_t value = 0;
  int32_t stackError = 0;
};

CheckedResult CallInitialise(XtInitialiseFunction function, const char* apiDescription, const char* pluginKey);
CheckedResult CallPlainCallback(uintptr_t address);
CheckedResult CallRecordCallback(uintptr_t address, const void* record);

}  // namespace xt::host
