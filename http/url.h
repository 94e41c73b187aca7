// URL pieces as WebRequest connects with them: the host, the port and the object (path, query and anything after).
//
// Only "http://" and "https://" are schemes (matched without regard to ASCII case); a URL without one is read as
// "http://" + the URL. The host is lower-cased and ends at the first "/", "?" or "#" after the scheme, so a URL
// held in a query ("a.test/x?u=http://b.test/") never moves the host. Texts are code page 936; results are new Texts
// owned by the caller (the empty Text on allocation failure). Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace xt::http {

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
