// Percent-encoding of the pieces a caller puts into a URL: a query component (a name or a value of "?a=b&c=d") and a
// path segment (one piece between two "/").
//
// Each byte is taken as it is (code page 936, UTF-8 or anything else; the server decides what the bytes mean) and
// every byte that may not stand for itself in that piece is written as "%" and two upper-case hexadecimal digits
// (RFC 3986). Results are new Texts owned by the caller (the empty Text for an empty input or on allocation failure).
// Pure functions, thread-safe.
//
//   std::string url = "https://example.org/search/" + std::string(PercentEncodePathSegment("a/b").view()) +
//                     "?q=" + std::string(PercentEncodeQueryComponent("星糖 & co").view());
#pragma once

#include <string_view>

#include "platform/text.h"

namespace xt::http {

// Keeps the unreserved bytes (A-Z, a-z, 0-9, "-", ".", "_", "~"); encodes everything else, so that "&", "=", "+",
// "#", "/" and a space (as "%20", never "+") inside a name or value cannot end it or change the query.
Text PercentEncodeQueryComponent(std::string_view text) noexcept;

// Keeps the unreserved bytes and the ones a segment may hold as they are ("!$&'()*+,;=:@"); encodes everything
// else, "/", "?", "#", "%" and a space included, so that the segment stays one segment.
Text PercentEncodePathSegment(std::string_view text) noexcept;

}  // namespace xt::http
