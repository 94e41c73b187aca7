// URL pieces as WebRequest connects with them: the host, the port and the object (path, query and anything after).
//
// Only "http://" and "https://" are schemes (matched without regard to ASCII case); a URL without one is read as
// "http://" + the URL. The host is lower-cased and ends at the first "/", "?" or "#" after the scheme, so a URL
// held in a query ("a.test/x?u=http://b.test/") never moves the host. Texts are code page 936; results are new Texts
// owned by the caller (the empty Text on allocation failure). Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http_transport.h"
#include "platform/text.h"

namespace xt::http {

// ---------------------------------------------------------------------------------------------------------------------
// The URL a request goes to
// ---------------------------------------------------------------------------------------------------------------------

// A URL as WebRequest connects with it, read once per request and per redirect hop.
struct ParsedUrl {
  bool secure = false;   // https (else http)
  std::string host;      // lower case; an IPv6 literal keeps its brackets
  uint16_t port = 0;     // the explicit port, else 443 for https and 80 for http
  std::string target;    // path and query as the request line carries them, "/" when the URL has none
  std::string fragment;  // what followed "#" (never sent), empty when none
};

// Reads an absolute http or https URL, or one without a scheme (read as http). The scheme is matched without regard
// to ASCII case; the host ends at the first "/", "?" or "#" after it, so a URL held in a query never moves it.
//   - kUnsupportedScheme: the URL starts with another scheme ("ftp://", "file:", "javascript:"); a text whose colon
//     is followed by a port ("example.com:8080/a") has none;
//   - kInvalidUrl: no host, a host IsPlainHost refuses, a port that is not a number from 1 to 65535 (an empty one is
//     the scheme's default), user information ("user:password@host" is refused rather than read, so that what looks
//     like a host before the "@" can never be taken for one), or "http:" without "//".
// kNone and *url filled otherwise. May throw std::bad_alloc.
platform::HttpError ParseUrl(std::string_view text, ParsedUrl* url);

// The URL's text without its fragment: scheme, host, the port when it is not the scheme's default, and the target.
std::string UrlText(const ParsedUrl& url);

// The host in lower case, without its port unless `keepPort`. An IPv6 literal keeps its brackets ("[::1]"). The
// empty Text for an empty URL.
Text UrlHost(std::string_view url, bool keepPort = false) noexcept;

// The port after the host's last ":" (its leading digits; 0 when there are none; values above 65535 are returned as
// they are, up to 2^31 - 1), else 443 for "https://" and 80 for everything else.
int32_t UrlPort(std::string_view url) noexcept;

// From the first "/" after the host to the end, in the URL's own case; "/" put before an object that starts with
// "?" or "#"; "/" when the URL has nothing after the host.
Text UrlObject(std::string_view url) noexcept;

// The absolute http or https URL that `reference` (a Location value) names relative to `base` (an http or https
// URL), without its fragment; dot segments of the path are removed. The empty Text when the reference names another
// scheme (it is never followed).
Text ResolveUrlReference(std::string_view base, std::string_view reference) noexcept;

}  // namespace xt::http
