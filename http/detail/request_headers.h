// The request's header text as WebRequest builds it from its options (not part of the library's interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace xt::http::detail {

// The caller's lines (names normalised when asked), the default lines when completeHeaders is on, and the jar's
// Cookie line. A User-Agent line with an empty value is left out: the session's agent (the default) goes instead,
// on both transports alike. `url` is the request's URL as the caller gave it (the default Referer). May throw
// std::bad_alloc.
std::string RequestHeaderText(std::string_view extraHeaders, bool normaliseNames, bool completeHeaders,
                              int32_t method, std::string_view url, const Text* jar);

// The session's user agent: the value of the first User-Agent line when it is a usable one, else the default agent.
std::string UserAgentOf(std::string_view headers);

// The header lines without any Cookie line: what goes to another origin after a redirect. May throw std::bad_alloc.
std::string WithoutCookieLines(std::string_view lines);

}  // namespace xt::http::detail
