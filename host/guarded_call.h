// Calling into a plugin the way a careful host does: a fault inside the plugin ends the host with a message that
// says which call it was, and every call checks that the callee kept its side of the calling convention: on i686
// that it removed exactly its arguments from the stack (stdcall), on both that it preserved the registers a callee
// must preserve.
//
// Faults are caught for SIGSEGV, SIGILL, SIGFPE, SIGABRT (and SIGBUS where it exists) and stack overflows, through
// the host's seam (host/system/host_system.h). On Windows the C runtime turns access violations, illegal
// instructions and integer division faults into these signals; on Linux they are the kernel's. A fault cannot be
// survived safely, so the handler prints the prepared message and ends the process with exit code 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "contract/host_contract.h"

namespace xt::host {

inline constexpr int kExitPluginCrashed = 3;

// Installs the handlers (idempotent; a later call changes where reports go). The message goes to standard error
// unless `quiet`; the log gets it too, as a JSON line when `jsonLines` (with the members "in", "signal", "meaning" and
// "hostFunction"), else as a "crash" line unless the log is standard output (where the message would only repeat).
void InstallFaultHandlers(bool jsonLines, std::FILE* log, bool quiet = false);

// What the host is doing right now, for the crash message: "the group message callback (event 3, scenario.json:17)".
// UTF-8. Not thread-safe: one thread sets it while it drives the plugin (the threads of a concurrent delivery share
// the one their driver set).
void SetFaultContext(const std::string& activity);
void ClearFaultContext();

// The result of a checked call. `stackError` is the number of bytes by which the callee got the stack wrong (0 when
// it removed exactly its arguments; always 0 where the caller removes them). `clobbered` has a bit for each register
// the callee should have preserved and did not (0 when it kept them all).
struct CheckedResult {
  uintptr_t value = 0;
  int32_t stackError = 0;
  uint32_t clobbered = 0;
};

// The registers of a `clobbered` mask, by name: "ebx, edi" on i686, "rbx" on x86_64.
std::string ClobberedRegisters(uint32_t mask);

CheckedResult CallInitialise(XtInitialiseFunction function, const char* apiDescription, const char* pluginKey);
CheckedResult CallPlainCallback(uintptr_t address);
CheckedResult CallRecordCallback(uintptr_t address, const void* record);

}  // namespace xt::host
