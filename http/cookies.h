// The cookie jar: cookies held as one Text of "name=value" pairs separated by "; " (no separator after the last),
// names and values only. WebRequest keeps a caller's cookies this way instead of in the process-wide store.
//
// Texts are code page 936; results are new Texts owned by the caller (the empty Text on allocation failure).
// Pure functions except MergeCookies, which also writes the caller's jar; thread-safe on distinct arguments.
#pragma once

#include <span>
#include <string_view>

#include "platform/text.h"

namespace xt::http {

// The jar of the cookies set by raw response headers (CR LF lines). Only lines whose text before the first ": " is
// exactly "Set-Cookie" count (case-sensitive: "set-cookie: a=1" and "Set-Cookie:a=1" are not collected). A line with
// ";" gives the trimmed text between "Set-Cookie:" and the first ";"; a line without gives the trimmed line with every
// "Set-Cookie:" (any case) removed. The pairs in the order of the lines; empty headers give the empty jar.
Text ParseSetCookies(std::string_view rawHeaders) noexcept;

// Merges the jar that was sent with the jar a response returned: the returned pairs first, in order, then each sent
// pair whose name the list does not hold yet; pairs ending in "=deleted" are left out (so such a cookie disappears,
// and the sent one of that name with it); exact repeats are dropped. A trailing ";" on either jar is ignored.
// Stores the merged jar in `sentJar` and returns a copy of it.
Text MergeCookies(Text& sentJar, std::string_view returnedJar) noexcept;

// The trimmed text before the first "=" of a pair, or the trimmed pair when it has none.
Text CookieName(std::string_view pair) noexcept;

// True when some pair of the list has exactly this CookieName.
bool CookieListHasName(std::span<const Text> pairs, std::string_view name) noexcept;

}  // namespace xt::http
