// What both HTTP transports judge the same way, written once: the status line, the framing of the body
// (Content-Length, chunked), the header section as a whole, the request target and the host a request may go to.
//
// Texts are bytes (code page 936 where they are text); nothing here allocates except EncodeRequestTarget. Pure
// functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http_transport.h"

namespace xt::platform {

// ---------------------------------------------------------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------------------------------------------------------

// The most bytes the header section of an answer may hold (status line, header lines, the blank line). A larger
// one is not taken: no legitimate server needs it, and a server that sends header lines without end would otherwise
// hold the request (and its memory) until the deadline.
inline constexpr std::size_t kMaxAnswerHeaderBytes = 64 * 1024;

// ---------------------------------------------------------------------------------------------------------------------
// The status line
// ---------------------------------------------------------------------------------------------------------------------

struct HttpStatusLine {
  bool valid = false;
  int minorVersion = 0;  // HTTP/1.<minorVersion>
  int32_t status = 0;    // 100..599 when valid
};

// Reads "HTTP/1.<digit> <3 digits>[ <reason>]" (the line without its CR LF). Valid only for HTTP/1.x, the name in
// upper case, exactly three digits from 100 to 599, then the end of the line or a space. Anything else is not an
// HTTP/1.1 answer: other versions, "http/1.1", "HTTP/1.1 2000", "HTTP/1.1 099", "FOO 200 OK".
HttpStatusLine ParseStatusLine(std::string_view line) noexcept;

// The status of the status line that starts raw headers; 0 when there is no valid one.
int32_t StatusOfRawHeaders(std::string_view rawHeaders) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Header lines
// ---------------------------------------------------------------------------------------------------------------------

// The value (blanks around it removed) of the first header line named `name` (ASCII case folded) in raw headers:
// the status line first, then "name: value" lines, each ended by CR LF. Empty when there is none. A view into
// `rawHeaders`.
std::string_view HttpHeaderValue(std::string_view rawHeaders, std::string_view name) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// The answer's head as a whole
// ---------------------------------------------------------------------------------------------------------------------

// Judges the raw head of a final answer (status line, header lines, each ended by CR LF, then CR LF) to the request
// `verb`. kNone and *answer filled when it is taken; otherwise kProtocol:
//   - no valid status line (ParseStatusLine), or a 1xx status (a final answer is wanted);
//   - the bare line "HTTP/1.0 200 OK" without any header line: WinINet presents an answer that had no status line at
//     all in exactly this form, so neither transport takes it (a real server always names at least one header);
//   - more than kMaxAnswerHeaderBytes;
//   - a Content-Length that is not a decimal number (a list of equal numbers, "5, 5", counts as that number), that
//     overflows 64 bits, or that disagrees with another Content-Length line, when the body is not chunked.
// HEAD, 204 and 304 answers have no body whatever they announce.
HttpError JudgeAnswerHead(std::string_view rawHead, std::string_view verb, HttpAnswer* answer) noexcept;

// Reads a Content-Length value: decimal digits, or a comma-separated list of equal such numbers, blanks around
// each. False when it is anything else or does not fit in 64 bits (checked before every step).
bool ParseContentLength(std::string_view value, uint64_t* length) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// What goes out
// ---------------------------------------------------------------------------------------------------------------------

// The request target as the request line carries it: a "/" put before a target that starts with neither "/" nor
// "*"; spaces, control bytes, DEL and bytes above 0x7E percent-encoded (upper-case hex); every other byte, "%"
// included, as it is (a target that is already encoded stays so). May throw std::bad_alloc.
std::string EncodeRequestTarget(std::string_view target);

// A host a request may connect to: letters, digits, "-", ".", "_", or an IPv6 literal in brackets. Anything else (a
// "@", a "/", a space, a byte above 0x7E) could make a lower layer read another host out of it.
bool IsPlainHost(std::string_view host) noexcept;

// The path of a target (what comes before "?" or "#"), starting with "/". May throw std::bad_alloc.
std::string TargetPath(std::string_view target);

}  // namespace xt::platform
