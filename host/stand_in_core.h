// Internals shared by the stand-in functions (expanded from the wire table in stand_in_functions.cpp), the
// recorder (stand_in_host.cpp) and the host's text-code parser object (text_code_parser.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/stand_in_host.h"

namespace xt::host::detail {

// One argument word as a stand-in received it: integers (sign-extended), doubles and pointers.
struct WireWord {
  int64_t integer = 0;
  double real = 0;
  const void* pointer = nullptr;
};

// What a stand-in returns: the Text pointer for Text results, the integer for the others.
struct StandInResult {
  const char* text = "";
  int64_t integer = 0;
};

// Records and answers one call of the row `function`; `words` holds the wire words after the PluginKey in order
// (a Bytes argument takes two). Never throws.
StandInResult HandleCall(std::size_t function, const char* key, const WireWord* words, std::size_t count) noexcept;

// The address of the stand-in function of a row (stand_in_functions.cpp).
uintptr_t StandInFunctionAddress(std::size_t function) noexcept;

// Adds a call made on the host's text-code parser object to the record and tells the observer.
void RecordExtraCall(RecordedCall call) noexcept;

// The address of the host variable that holds the host-made text-code parser object (text_code_parser.cpp).
uintptr_t TextCodeParserVariableAddress() noexcept;

}  // namespace xt::host::detail
