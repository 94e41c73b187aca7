// Conversions between the code page 936 texts that cross the host boundary and the UTF-8 the substitute host reads
// (scenario files, the command line) and writes (the call log).
//
// Code page 936 is converted by the system's own converter (host/system/host_system.h), not by the plugin's codec, so
// that the host's view of a text is an independent one; both builds convert alike. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace xt::host {

// Code page 936 to UTF-8. A byte the code page does not define comes out as U+FFFD (never invalid UTF-8). Empty
// input gives the empty string.
std::string Cp936ToUtf8(std::string_view cp936);

// UTF-8 to code page 936. A character the code page cannot represent becomes "?" and clears *lossless (when given);
// invalid UTF-8 sequences become U+FFFD first (and so "?").
std::string Utf8ToCp936(std::string_view utf8, bool* lossless = nullptr);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 (a Windows command line) to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed code page 936: single bytes 0x00-0x7F (0x80 is the euro sign), or a lead byte
// 0x81-0xFE followed by a trail byte 0x40-0x7E or 0x80-0xFE.
bool IsWellFormedCp936(std::string_view bytes) noexcept;

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes) noexcept;

// The offset of the first byte of the first malformed UTF-8 sequence, or std::string_view::npos.
std::size_t FirstMalformedUtf8(std::string_view bytes) noexcept;

}  // namespace xt::host
