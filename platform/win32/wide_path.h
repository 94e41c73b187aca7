// Conversions between the system's code page 936 texts and the UTF-16 that the W calls take.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace xt::platform {

// Code page 936 -> UTF-16 (as MultiByteToWideChar(936) converts).
std::wstring ToWide(std::string_view gbk);

// UTF-16 -> code page 936 (characters outside the code page become "?").
Text FromWide(std::wstring_view wide);

}  // namespace xt::platform
