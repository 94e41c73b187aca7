/*
 * Cuts URLs into scheme, host, port and object, and joins a Location reference to its base URL.
 * SchemeLength, Authority and PortColon do the shared cutting, and a scheme length of 8 is what
 * marks https throughout. ParseUrl validates and fills a ParsedUrl, from which UrlText rebuilds
 * the text. UrlHost, UrlPort and UrlObject read one piece each without validating, and
 * ResolveUrlReference merges the paths and cleans them with RemoveDotSegments.
 */
#include "http/url.h"

#include <new>
#include <string>
#include <utility>

#include "http/detail/text_search.h"
#include "platform/ascii_text.h"
#include "platform/http_answer.h"

namespace xt::http {

namespace {

using detail::StartsWithFolded;

// The length of the scheme prefix ("http://" 7, "https://" 8) or 0 when the URL has none.
std::size_t SchemeLength(std::string_view url) noexcept {
  if (StartsWithFolded(url, "http://")) return 7;
  if (StartsWithFolded(url, "https://")) return 8;
  return 0;
}

// The authority (host and port) of the URL: after the scheme, up to the first "/", "?" or "#".
std::string_view Authority(std::string_view url) noexcept {
  std::string_view rest = url.substr(SchemeLength(url));
  return rest.substr(0, rest.find_first_of("/?#"));
}

// Where the port separator of an authority is: the last ":" (after the "]" of an IPv6 literal); npos when none.
std::size_t PortColon(std::string_view authority) noexcept {
  std::size_t bracket = authority.rfind(']');
  std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return colon;
  // Colons inside the brackets belong to the address. In "[::1]" the last colon (index 3) lies
  // before the "]" (index 4), so there is no port; in "[::1]:80" the colon at index 5 lies after
  // it.
  if (!authority.empty() && authority.front() == '[' && (bracket == std::string_view::npos || colon < bracket)) {
    return std::string_view::npos;
  }
  return colon;
}

// Moves the path to the output one segment at a time, each with its leading "/", so that "/../"
// can drop the last one. For "/a/b/../c" the output grows to "/a/b", is cut back to "/a", and ends
// as "/a/c".
std::string RemoveDotSegments(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    if (path.substr(0, 3) == "../") {
      path.remove_prefix(3);
    } else if (path.substr(0, 2) == "./") {
      path.remove_prefix(2);
    } else if (path.substr(0, 3) == "/./") {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.substr(0, 4) == "/../" || path == "/..") {
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      std::size_t last = out.rfind('/');
      // With nothing left to drop the output stays empty, so surplus ".." segments cannot climb
      // above the root: "/../x" gives "/x".
      out.resize(last == std::string::npos ? 0 : last);
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      // The search skips a leading "/"; otherwise it would find that slash at 0, move nothing and
      // loop forever.
      std::size_t next = path.find('/', path.front() == '/' ? 1 : 0);
      out.append(path.substr(0, next));
      path = next == std::string_view::npos ? std::string_view() : path.substr(next);
    }
  }
  return out;
}

bool IsAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The length of the scheme name at the start of the text when a ":" follows it (RFC 3986: a letter, then letters,
// digits, "+", "-" or "."); 0 when the text starts with none.
std::size_t SchemeNameLength(std::string_view text) noexcept {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiLetter(text.front())) return 0;
  for (char c : text.substr(0, colon)) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return colon;
}

// True when the text starts with a scheme of its own, unless what follows the colon is a port: a URL without a
// scheme may start with "host:port".
bool StartsWithScheme(std::string_view text) noexcept {
  std::size_t colon = SchemeNameLength(text);
  if (colon == 0) return false;
  std::string_view rest = text.substr(colon + 1);
  std::size_t digits = 0;
  while (digits < rest.size() && IsAsciiDigit(rest[digits])) ++digits;
  // Digits count as a port only when they run to the end or to a delimiter. "example.com:8080/a"
  // passes SchemeNameLength with "example.com", but 8080 before "/" makes it a host and port;
  // "file:" has no digits and stays a scheme.
  bool port = digits > 0 && (digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' || rest[digits] == '#');
  return !port;
}

}  // namespace

platform::HttpError ParseUrl(std::string_view text, ParsedUrl* url) {
  using platform::HttpError;
  // Filled locally and moved out at the end, so a refusal or an exception leaves the caller's *url
  // as it was.
  ParsedUrl parsed;
  std::size_t schemeLength = SchemeLength(text);
  if (schemeLength == 0) {
    // Must precede the general scheme test, which would report "http:x" as an unsupported scheme
    // and let "http:80" through as a host named "http" with port 80.
    if (StartsWithFolded(text, "http:") || StartsWithFolded(text, "https:")) return HttpError::kInvalidUrl;
    if (StartsWithScheme(text)) return HttpError::kUnsupportedScheme;
  }
  parsed.secure = schemeLength == 8;
  std::string_view rest = text.substr(schemeLength);
  std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view after = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // Only the authority is searched, so an "@" in the path or query is accepted.
  if (authority.find('@') != std::string_view::npos) return HttpError::kInvalidUrl;

  std::size_t colon = PortColon(authority);
  std::string_view host = authority.substr(0, colon);
  uint32_t port = parsed.secure ? 443 : 80;
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      // Five digits keep the value at 99999 or less, so the sum cannot overflow before the range
      // check. Leading zeros count: "00080" is port 80, "000080" is refused.
      if (digits.size() > 5) return HttpError::kInvalidUrl;
      uint32_t value = 0;
      for (char c : digits) {
        if (!IsAsciiDigit(c)) return HttpError::kInvalidUrl;
        value = value * 10 + static_cast<uint32_t>(c - '0');
      }
      if (value == 0 || value > 65535) return HttpError::kInvalidUrl;
      port = value;
    }
  }
  if (!platform::IsPlainHost(host)) return HttpError::kInvalidUrl;
  parsed.host = platform::LowerAsciiCopy(host);
  parsed.port = static_cast<uint16_t>(port);

  std::size_t hash = after.find('#');
  std::string_view target = after.substr(0, hash);
  if (hash != std::string_view::npos) parsed.fragment = std::string(after.substr(hash + 1));
  if (target.empty() || target.front() != '/') {
    parsed.target = "/" + std::string(target);
  } else {
    parsed.target = std::string(target);
  }
  *url = std::move(parsed);
  return HttpError::kNone;
}

std::string UrlText(const ParsedUrl& url) {
  std::string text = url.secure ? "https://" : "http://";
  text += url.host;
  if (url.port != (url.secure ? 443 : 80)) text += ":" + std::to_string(url.port);
  text += url.target;
  return text;
}

Text UrlHost(std::string_view url, bool keepPort) noexcept {
  try {
    std::string_view authority = Authority(url);
    if (!keepPort) authority = authority.substr(0, PortColon(authority));
    return Text(platform::LowerAsciiCopy(authority));
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

int32_t UrlPort(std::string_view url) noexcept {
  std::string_view authority = Authority(url);
  std::size_t colon = PortColon(authority);
  if (colon == std::string_view::npos) return SchemeLength(url) == 8 ? 443 : 80;
  int64_t port = 0;
  for (char c : authority.substr(colon + 1)) {
    if (c < '0' || c > '9') break;
    port = port * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value never grows past ten times INT32_MAX plus 9,
    // however long the digit run is.
    if (port > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(port);
}

Text UrlObject(std::string_view url) noexcept {
  try {
    std::size_t authorityEnd = SchemeLength(url) + Authority(url).size();
    // Also guarantees that the object below is not empty, which front() requires.
    if (authorityEnd >= url.size()) return Text("/");
    std::string_view object = url.substr(authorityEnd);
    if (object.front() == '/') return Text(object);
    return Text("/" + std::string(object));
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

Text ResolveUrlReference(std::string_view base, std::string_view reference) noexcept {
  try {
    std::string_view ref = detail::TrimView(reference);
    ref = ref.substr(0, ref.find('#'));
    if (SchemeLength(ref) > 0) return Text(ref);
    // Unlike ParseUrl, this makes no exception for a port, so "host:8080/x" also gives the empty
    // Text. A colon after a slash, as in "a/b:c", is no scheme, because "/" cannot be part of a
    // scheme name.
    if (SchemeNameLength(ref) > 0) return Text();  // another scheme: never followed
    std::size_t schemeLength = SchemeLength(base);
    std::string scheme = schemeLength == 8 ? "https://" : "http://";
    std::string_view authority = Authority(base);
    std::string_view object = base.substr(schemeLength + authority.size());
    object = object.substr(0, object.find('#'));
    std::string_view basePath = object.substr(0, object.find('?'));
    if (basePath.empty()) basePath = "/";
    // Names a new host under the base's scheme. It has to be tested before the single "/" case
    // below, which would take the host for a path.
    if (ref.substr(0, 2) == "//") return Text(scheme + std::string(ref.substr(2)));
    std::string origin = scheme + std::string(authority);
    // An empty reference names the base itself, its query included; one that starts with "?" keeps
    // the base path and replaces only the query.
    if (ref.empty()) return Text(origin + std::string(object.empty() ? std::string_view("/") : object));
    if (ref.front() == '?') return Text(origin + std::string(basePath) + std::string(ref));
    std::string_view refPath = ref.substr(0, ref.find('?'));
    std::string_view refQuery = refPath.size() < ref.size() ? ref.substr(refPath.size()) : std::string_view();
    std::string merged;
    if (refPath.front() == '/') {
      merged = std::string(refPath);
    } else {
      // Replaces what follows the last "/" of the base path: "/a/b" with "c" gives "/a/c", and
      // "/a/b/" with "c" gives "/a/b/c".
      merged = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(refPath);
    }
    // The query is added after the cleaning, so a "../" inside it survives.
    return Text(origin + RemoveDotSegments(merged) + std::string(refQuery));
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

}  // namespace xt::http
