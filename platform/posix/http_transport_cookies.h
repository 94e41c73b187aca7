// The process-wide cookie store of the libcurl transport: what WinINet's own store does for requests without
// INTERNET_FLAG_NO_COOKIES, kept in memory for the life of the process.
//
// RFC 6265 rules for domains and expiry: a cookie without Domain is host-only; Domain must domain-match the request's
// host (an IP address only equal to itself) and may not be a single label; Max-Age wins over Expires; an expiry in
// the past deletes the cookie; Secure cookies go only over https. Paths as WinINet treats them (measured under Wine;
// the rule cookies had before RFC 6265): without Path a cookie belongs to the full path of the request that set
// it, and a cookie path matches every request path that begins with it ("/a" matches "/ab"). Cookies are sent
// longest path first, then oldest first. Ports do not separate cookies. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xt::platform::detail {

// Stores the cookie of one Set-Cookie header value received from `host` (lower case) for the request `path`
// (the target without query). `now` is seconds since 1970 (UTC).
void StoreCookie(std::string_view setCookieValue, std::string_view host, std::string_view path, int64_t now);

// The "name=value; name=value" text to send to `host` for `path`; empty when no cookie matches.
std::string CookiesFor(std::string_view host, std::string_view path, bool secure, int64_t now);

// Reads a cookie date (RFC 6265 section 5.1.1); false when it is not one. *seconds is seconds since 1970 (UTC).
bool ParseCookieDate(std::string_view text, int64_t* seconds);

// Forgets every stored cookie (tests).
void ClearCookieStore();

}  // namespace xt::platform::detail
