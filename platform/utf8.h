// UTF-8 encoding of Unicode text: the one encoder of the system, for Linux file names and command lines, the
// substitute host's log and the tests. Pure functions, thread-safe, no operating system involved.
#pragma once

#include <string>
#include <string_view>

namespace xt::platform {

// Appends the UTF-8 form of one code point (1 to 4 bytes). A code point above U+10FFFF or a surrogate is written
// as U+FFFD, so the output is always well-formed UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 to UTF-8: a surrogate pair becomes one code point, a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace xt::platform
