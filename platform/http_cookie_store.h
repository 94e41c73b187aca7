// The process-wide cookie store of both HTTP transports: filled from the Set-Cookie lines of every answer and sent
// with every request that does not ask for noCookies, kept in memory for the life of the process (never on disk).
// The Windows transport passes INTERNET_FLAG_NO_COOKIES on every request and uses this store instead of WinINet's, so
// that both builds keep, bound and send cookies alike.
//
// RFC 6265 rules for domains and expiry: a cookie without Domain is host-only; Domain must domain-match the request's
// host (an IP address only equal to itself) and may not be a single label; Max-Age wins over Expires; an expiry in
// the past deletes the cookie; Secure cookies go only over https. Paths as WinINet treats them (measured under Wine;
// the rule cookies had before RFC 6265): without Path a cookie belongs to the full path of the request that set
// it, and a cookie path matches every request path that begins with it ("/a" matches "/ab"). Cookies are sent
// longest path first, then oldest first. Ports do not separate cookies.
//
// Bounds, as browsers bound their stores: a cookie whose Set-Cookie value (name, value and attributes) is longer
// than kMaxCookieBytes is ignored; a domain keeps at most kMaxCookiesPerDomain cookies and the store at most
// kMaxCookies; a new cookie past either bound pushes out the oldest one (the one created first) of its domain or of
// the store. A server that sets cookies without end therefore cannot grow the store or the Cookie line it causes.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xt::platform::detail {

inline constexpr std::size_t kMaxCookieBytes = 4096;
inline constexpr std::size_t kMaxCookiesPerDomain = 50;
inline constexpr std::size_t kMaxCookies = 3000;

// Stores the cookie of one Set-Cookie header value received from `host` (any case) for the request `path`
// (the target without query). `now` is seconds since 1970 (UTC).
void StoreCookie(std::string_view setCookieValue, std::string_view host, std::string_view path, int64_t now);

// The "name=value; name=value" text to send to `host` for `path`; empty when no cookie matches.
std::string CookiesFor(std::string_view host, std::string_view path, bool secure, int64_t now);

// Stores the cookies of every Set-Cookie line (the header name in any case) of an answer's raw headers, received
// from `host` for the request `target` (path and query). May throw std::bad_alloc.
void StoreAnswerCookies(std::string_view rawHeaders, std::string_view host, std::string_view target);

// The stored cookies for a request to `host` and `target` now; empty when none. May throw std::bad_alloc.
std::string StoredCookiesForRequest(std::string_view host, std::string_view target, bool secure);

// Reads a cookie date (RFC 6265 section 5.1.1); false when it is not one. *seconds is seconds since 1970 (UTC).
bool ParseCookieDate(std::string_view text, int64_t* seconds);

// How many cookies the store holds (tests).
std::size_t StoredCookieCount();

// Forgets every stored cookie (tests).
void ClearCookieStore();

}  // namespace xt::platform::detail
