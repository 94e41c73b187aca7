// The calls the voice tests' tool wrappers record, and the text conversions the wrappers and the tests share.
//
// A wrapper (tool_wrapper.cpp) that finds a folder "calls" beside itself writes one file per call there, named
// "<nanoseconds since 1970, 20 digits>-<16 hex digits>.call", so that the names sort in the order the calls started
// (the calls of one operation run one after another) and never collide. The file holds zero-terminated fields in
// code page 936: the command line as the system handed it to the program (Windows; empty on Linux), the descriptors
// beyond the standard three that the program found open when it started (Linux: their numbers, space-separated;
// empty when there are none, and always on Windows), then argv[0], argv[1], ... as the program read them. What the tool writes to its standard output and error goes to the file of
// the same name ending ".out" instead. Without a "calls" folder
// nothing is recorded or redirected.
//
// Thread-safe (distinct wrappers write distinct files).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xt::test::voice {

inline constexpr std::string_view kCallsFolderName = "calls";
inline constexpr std::string_view kCallFileExtension = ".call";

struct ToolCall {
  std::string commandLine;        // Windows: the raw command line; Linux: empty
  std::string inherited;          // Linux: the open descriptors above 2 at start, "3 7"; empty when none
  std::vector<std::string> argv;  // argv[0] (the program as started) and the words after it
};

// The content of a call file, and back. Parsing fails (false) on content that does not end with a zero byte or has
// fewer than two fields.
std::string SerializeToolCall(const ToolCall& call);
bool ParseToolCall(std::string_view content, ToolCall* call);

// Writes one call into `callsFolder` under a fresh name. The path of the record, or an empty string when it cannot
// be written.
std::string WriteToolCall(std::string_view callsFolder, const ToolCall& call);

// UTF-8 <-> UTF-16 (invalid sequences and lone surrogates become U+FFFD), and UTF-16 <-> code page 936 through the
// platform's codec (characters outside the code page become "?").
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::string Utf16ToCp936(std::u16string_view utf16);
std::u16string Cp936ToUtf16(std::string_view cp936);

}  // namespace xt::test::voice
