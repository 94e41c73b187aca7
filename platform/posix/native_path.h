// Conversions between the system's code page 936 texts and the UTF-8 that Linux file names and argv use.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace xt::platform {

// Code page 936 -> UTF-8. Characters that do not convert arrive as U+FFFD.
std::string NativePath(std::string_view gbk);

// UTF-8 -> code page 936. Invalid UTF-8 bytes and characters outside the code page become "?".
Text FromNativePath(std::string_view utf8);

}  // namespace xt::platform
