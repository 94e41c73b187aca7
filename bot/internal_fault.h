// Internal faults: failed checks that no input of the plugin can cause (an index outside its range, a selection
// value outside its cases). They are not recoverable: the installed handler reports the fault and ends the process.
//
// The plugin installs its ErrorReporter here when it registers its name; until then a fault ends the process with
// exit code -1 without a report. Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace xt::bot {

// Fault codes.
inline constexpr int32_t kFaultIndexOutOfRange = 1;

// A handler reports the fault (code and a code page 936 text) and ends the process; it never returns.
using InternalFaultHandler = void (*)(int32_t errorCode, std::string_view errorText) noexcept;

// Installs the handler (null: back to ending the process without a report).
void SetInternalFaultHandler(InternalFaultHandler handler) noexcept;

// Hands the fault to the installed handler, then ends the process with exit code -1 should the handler return.
[[noreturn]] void ReportInternalFault(int32_t errorCode, std::string_view errorText) noexcept;

}  // namespace xt::bot
