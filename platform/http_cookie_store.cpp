/*
 * Keeps one process-wide cookie store in memory, filled from answers and read for requests.
 * StoreAnswerCookies passes each Set-Cookie value to StoreCookie, which parses it, checks its
 * domain, replaces or deletes an equal cookie and then enforces the size bounds.
 * StoredCookiesForRequest goes through CookiesFor, which drops expired cookies on the way and
 * joins the matching ones. Both wrappers read the clock once and pass the time down, so the inner
 * functions depend only on their arguments and the store. The store is touched only under its
 * lock, and its count must change together with the domain lists.
 */
#include "platform/http_cookie_store.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <limits>
#include <map>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/http_answer.h"
#include "platform/leak_checker.h"
#include "platform/recursive_lock.h"

namespace xt::platform::detail {

namespace {

// A cookie is identified by domain, name, path and hostOnly together. With hostOnly set it goes
// back only to the exact host that set it; otherwise subdomains of its domain receive it too.
struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // lower case, no leading dot
  std::string path;
  bool hostOnly = true;
  bool secure = false;
  bool persistent = false;
  int64_t expiry = 0;    // seconds since 1970, when persistent
  uint64_t created = 0;  // order of creation, for sending
};

// The cookies of one domain, in no particular order.
using Domain = std::vector<Cookie>;

// The count is the sum of the sizes of all domain lists, kept so that the bound check needs no
// walk. Every insertion and removal has to adjust it, under the lock.
struct Store {
  RecursiveLock lock;
  std::map<std::string, Domain, std::less<>> domains;  // by Cookie::domain; a domain without cookies is removed
  std::size_t count = 0;
  uint64_t nextCreated = 0;
};

Store* MakeStore() {
  auto* store = new Store;
  // Kept by design. Inside a library that is unloaded (the plugin) no global reaches it any more, which the leak
  // checker would otherwise report.
  KeepForProcessLifetime(store);
  return store;
}

Store& TheStore() {
  // Never destroyed: requests on other threads may still run while the process ends.
  static Store* store = MakeStore();
  return *store;
}

bool IsIpAddress(std::string_view host) {
  if (!host.empty() && host.front() == '[') return true;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

// RFC 6265 5.1.3.
bool DomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (IsIpAddress(host) || host.size() <= domain.size()) return false;
  return host.substr(host.size() - domain.size()) == domain && host[host.size() - domain.size() - 1] == '.';
}

// WinINet's rules (those cookies had before RFC 6265): without Path the cookie belongs to the whole path of the
// request that set it, and a cookie path matches every request path that begins with it.
std::string DefaultPath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return "/";
  return std::string(requestPath);
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
  // For a request path shorter than the cookie path, substr gives the whole request path, which
  // then compares unequal.
  return requestPath.substr(0, cookiePath.size()) == cookiePath;
}

// Days from 1970-01-01 in the Gregorian calendar. Years are counted from March, so that a leap day
// falls at the end of a year, and are grouped into eras of 400 years or 146097 days. For
// 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
// 719468 gives 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The colon (0x3A) is left out on purpose, which keeps "08:49:37" together as one token. The
// hyphen is a delimiter, so "06-Nov-94" splits into three.
bool IsDelimiter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to `maxDigits` digits at the start of the token; the rest must not be a digit.
bool LeadingNumber(std::string_view token, int minDigits, int maxDigits, int* value, std::size_t* used) {
  std::size_t n = 0;
  int v = 0;
  while (n < token.size() && IsDigit(token[n])) {
    // A digit beyond maxDigits refuses the whole token instead of cutting it. This is why "1994"
    // is never taken for a two-digit day.
    if (static_cast<int>(n) == maxDigits) return false;
    v = v * 10 + (token[n] - '0');
    ++n;
  }
  if (static_cast<int>(n) < minDigits) return false;
  *value = v;
  *used = n;
  return true;
}

bool Expired(const Cookie& cookie, int64_t now) { return cookie.persistent && cookie.expiry <= now; }

// Removes the expired cookies of one domain (the caller removes the domain when it is left empty).
void DropExpired(Store& store, Domain& domain, int64_t now) {
  // remove_if only moves the kept cookies to the front, so the count is reduced by the length of
  // the tail before that tail is erased. Iterators and pointers into this domain are invalid
  // afterwards.
  auto kept = std::remove_if(domain.begin(), domain.end(), [&](const Cookie& c) { return Expired(c, now); });
  store.count -= static_cast<std::size_t>(domain.end() - kept);
  domain.erase(kept, domain.end());
}

// The domain must not be empty, because callers dereference or erase the result.
Domain::iterator Oldest(Domain& domain) {
  return std::min_element(domain.begin(), domain.end(),
                          [](const Cookie& a, const Cookie& b) { return a.created < b.created; });
}

// Keeps a domain within kMaxCookiesPerDomain and the store within kMaxCookies: expired cookies go first, then the
// oldest ones. The caller holds the store's lock.
void EnforceBounds(Store& store, Domain& domain, int64_t now) {
  if (domain.size() > kMaxCookiesPerDomain) DropExpired(store, domain, now);
  while (domain.size() > kMaxCookiesPerDomain) {
    domain.erase(Oldest(domain));
    --store.count;
  }
  if (store.count <= kMaxCookies) return;
  // A full sweep runs only when the store is over its bound. It also removes domains left empty,
  // which the loop below relies on when it dereferences the oldest cookie of each one.
  for (auto it = store.domains.begin(); it != store.domains.end();) {
    DropExpired(store, it->second, now);
    it = it->second.empty() ? store.domains.erase(it) : std::next(it);
  }
  // Each round scans all domains for the smallest creation number and evicts that cookie,
  // whichever domain it belongs to.
  while (store.count > kMaxCookies) {
    auto oldestDomain = store.domains.end();
    Domain::iterator oldest;
    for (auto it = store.domains.begin(); it != store.domains.end(); ++it) {
      Domain::iterator candidate = Oldest(it->second);
      if (oldestDomain == store.domains.end() || candidate->created < oldest->created) {
        oldestDomain = it;
        oldest = candidate;
      }
    }
    oldestDomain->second.erase(oldest);
    --store.count;
    if (oldestDomain->second.empty()) store.domains.erase(oldestDomain);
  }
}

}  // namespace

// Splits the text at delimiters and gives each token to the first field still missing that accepts
// it, in the order time, day, month, year. Tokens that fit nothing, such as a weekday name, are
// skipped. "Sun, 06 Nov 1994 08:49:37 GMT" and "06-Nov-94 08:49:37" thus give the same moment. The
// result is written only on success.
bool ParseCookieDate(std::string_view text, int64_t* seconds) {
  bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDelimiter(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsDelimiter(text[i])) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    int a = 0, b = 0, c = 0;
    std::size_t used = 0;
    // The time is tried before the day, because the day test would accept the leading "08" of
    // "08:49:37".
    if (!haveTime && LeadingNumber(token, 1, 2, &a, &used) && used < token.size() && token[used] == ':') {
      std::string_view rest = token.substr(used + 1);
      std::size_t used2 = 0, used3 = 0;
      if (LeadingNumber(rest, 1, 2, &b, &used2) && used2 < rest.size() && rest[used2] == ':' &&
          LeadingNumber(rest.substr(used2 + 1), 1, 2, &c, &used3)) {
        haveTime = true;
        hour = a;
        minute = b;
        second = c;
        continue;
      }
    }
    if (!haveDay && LeadingNumber(token, 1, 2, &a, &used)) {
      haveDay = true;
      day = a;
      continue;
    }
    if (!haveMonth && token.size() >= 3) {
      std::string prefix = LowerAsciiCopy(token.substr(0, 3));
      auto found = std::find(std::begin(kMonths), std::end(kMonths), prefix);
      if (found != std::end(kMonths)) {
        haveMonth = true;
        month = static_cast<int>(found - std::begin(kMonths)) + 1;
        continue;
      }
    }
    if (!haveYear && LeadingNumber(token, 2, 4, &a, &used)) {
      haveYear = true;
      year = a;
      continue;
    }
  }
  // Two-digit years are placed between 1970 and 2069: 94 becomes 1994 and 7, written "07", becomes
  // 2007.
  if (haveYear && year >= 70 && year <= 99) year += 1900;
  if (haveYear && year >= 0 && year <= 69) year += 2000;
  if (!haveTime || !haveDay || !haveMonth || !haveYear) return false;
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59) return false;
  *seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// Parses the whole value before taking the lock, so a refused cookie never touches the store. The
// order matters afterwards: the equal cookie is removed first, then an expired new one ends the
// call, which is how a server deletes a cookie.
void StoreCookie(std::string_view setCookieValue, std::string_view host, std::string_view path, int64_t now) {
  if (setCookieValue.size() > kMaxCookieBytes) return;
  // The name-value pair ends at the first ";"; a pair without "=" is ignored (WinINet's reading too).
  std::size_t semicolon = setCookieValue.find(';');
  std::string_view pair = setCookieValue.substr(0, semicolon);
  std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = std::string(TrimAsciiBlanks(pair.substr(0, equals)));
  cookie.value = std::string(TrimAsciiBlanks(pair.substr(equals + 1)));
  if (cookie.name.empty()) return;

  std::string lowerHost = LowerAsciiCopy(host);
  std::string domainAttribute;
  std::string pathAttribute;
  bool haveMaxAge = false, haveExpires = false;
  int64_t maxAgeExpiry = 0, expires = 0;
  std::string_view attributes = semicolon == std::string_view::npos ? std::string_view() : setCookieValue.substr(semicolon + 1);
  // Takes one attribute per round. Names that are not recognised are ignored, and a later Domain
  // or Path replaces an earlier one.
  while (!attributes.empty()) {
    std::size_t end = attributes.find(';');
    std::string_view attribute = attributes.substr(0, end);
    attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
    std::size_t eq = attribute.find('=');
    std::string_view name = TrimAsciiBlanks(attribute.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : TrimAsciiBlanks(attribute.substr(eq + 1));
    if (EqualsAsciiFolded(name, "domain")) {
      // ".example.com" and "example.com" mean the same domain; storing it without the dot lets it
      // serve as the map key.
      if (!value.empty() && value.front() == '.') value.remove_prefix(1);
      domainAttribute = LowerAsciiCopy(value);
    } else if (EqualsAsciiFolded(name, "path")) {
      // A path that does not start with "/" counts as absent, so the default path applies.
      pathAttribute = (!value.empty() && value.front() == '/') ? std::string(value) : std::string();
    } else if (EqualsAsciiFolded(name, "secure")) {
      cookie.secure = true;
    } else if (EqualsAsciiFolded(name, "max-age")) {
      std::size_t k = (!value.empty() && value.front() == '-') ? 1 : 0;
      // At least one digit must follow an optional minus sign; otherwise the attribute is ignored
      // and Expires may still decide.
      if (k < value.size() && std::all_of(value.begin() + static_cast<std::ptrdiff_t>(k), value.end(), IsDigit)) {
        int64_t delta = 0;
        // Stops taking digits once the value reaches 2^40 seconds, so neither the multiplication
        // nor the later addition to a present-day time can overflow, however long the number is.
        for (std::size_t j = k; j < value.size() && delta < (int64_t{1} << 40); ++j) delta = delta * 10 + (value[j] - '0');
        haveMaxAge = true;
        // Zero and negative ages become the smallest time there is, which counts as expired for
        // every now.
        maxAgeExpiry = (k == 1 || delta == 0) ? std::numeric_limits<int64_t>::min() : now + delta;
      }
    } else if (EqualsAsciiFolded(name, "expires")) {
      int64_t when = 0;
      if (ParseCookieDate(value, &when)) {
        haveExpires = true;
        expires = when;
      }
    }
  }
  if (!domainAttribute.empty()) {
    // A domain without a dot, such as "com", would cover every host below it. It is accepted only
    // when it is the host itself, as with "localhost".
    if (domainAttribute.find('.') == std::string::npos && domainAttribute != lowerHost) return;
    if (!DomainMatches(lowerHost, domainAttribute)) return;
    cookie.domain = domainAttribute;
    cookie.hostOnly = false;
  } else {
    cookie.domain = lowerHost;
  }
  cookie.path = pathAttribute.empty() ? DefaultPath(path) : pathAttribute;
  // Max-Age wins over Expires whatever their order in the header. With neither, the cookie is not
  // persistent and never expires by time.
  if (haveMaxAge) {
    cookie.persistent = true;
    cookie.expiry = maxAgeExpiry;
  } else if (haveExpires) {
    cookie.persistent = true;
    cookie.expiry = expires;
  }

  Store& store = TheStore();
  LockGuard guard(store.lock);
  auto found = store.domains.find(cookie.domain);
  if (found == store.domains.end()) found = store.domains.emplace(cookie.domain, Domain()).first;
  Domain& domain = found->second;
  // Domain equality is already given by the map entry. hostOnly is part of the comparison, so a
  // host-only cookie and a domain cookie of the same name and path can exist side by side.
  auto same = std::find_if(domain.begin(), domain.end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.path == cookie.path && c.hostOnly == cookie.hostOnly;
  });
  uint64_t created = store.nextCreated++;
  if (same != domain.end()) {
    // Must be read before the erase, which invalidates the iterator.
    created = same->created;  // a replaced cookie keeps its place in the order
    domain.erase(same);
    --store.count;
  }
  if (Expired(cookie, now)) {  // expired: the cookie is deleted
    // The entry may have been created just above or emptied by the replacement; either way no
    // empty domain may stay in the map.
    if (domain.empty()) store.domains.erase(found);
    return;
  }
  cookie.created = created;
  domain.push_back(std::move(cookie));
  ++store.count;
  EnforceBounds(store, domain, now);
}

std::string CookiesFor(std::string_view host, std::string_view path, bool secure, int64_t now) {
  std::string lowerHost = LowerAsciiCopy(host);
  std::string requestPath = (path.empty() || path.front() != '/') ? std::string("/") : std::string(path);
  Store& store = TheStore();
  // Holds pointers into the domain lists, so the lock has to stay held until the text is built.
  // Each list is purged before pointers into it are taken, and erasing other map entries does not
  // move it.
  std::vector<const Cookie*> matching;
  LockGuard guard(store.lock);
  for (auto it = store.domains.begin(); it != store.domains.end();) {
    DropExpired(store, it->second, now);
    if (it->second.empty()) {
      it = store.domains.erase(it);
      continue;
    }
    if (it->first == lowerHost || DomainMatches(lowerHost, it->first)) {
      for (const Cookie& cookie : it->second) {
        bool domainOk = cookie.hostOnly ? cookie.domain == lowerHost : true;
        if (!domainOk || !PathMatches(requestPath, cookie.path) || (cookie.secure && !secure)) continue;
        matching.push_back(&cookie);
      }
    }
    ++it;
  }
  std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    // More specific paths come first, so a cookie for "/a/b" precedes one for "/a"; equal lengths
    // go by age.
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::string out;
  for (const Cookie* cookie : matching) {
    if (!out.empty()) out += "; ";
    out += cookie->name;
    out += '=';
    out += cookie->value;
  }
  return out;
}

// Walks the raw lines itself because an answer may carry several Set-Cookie lines. They are stored
// in order, so a later line replaces an earlier equal cookie.
void StoreAnswerCookies(std::string_view rawHeaders, std::string_view host, std::string_view target) {
  std::string path = TargetPath(target);
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::size_t start = rawHeaders.find("\r\n");
  while (start != std::string_view::npos && start + 2 < rawHeaders.size()) {
    start += 2;
    std::size_t end = rawHeaders.find("\r\n", start);
    std::string_view line = rawHeaders.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsAsciiFolded(TrimAsciiBlanks(line.substr(0, colon)), "set-cookie")) {
      StoreCookie(TrimAsciiBlanks(line.substr(colon + 1)), host, path, now);
    }
    start = end;
  }
}

std::string StoredCookiesForRequest(std::string_view host, std::string_view target, bool secure) {
  return CookiesFor(host, TargetPath(target), secure, static_cast<int64_t>(std::time(nullptr)));
}

std::size_t StoredCookieCount() {
  Store& store = TheStore();
  LockGuard guard(store.lock);
  return store.count;
}

void ClearCookieStore() {
  Store& store = TheStore();
  LockGuard guard(store.lock);
  store.domains.clear();
  // Reset together with the map to keep the two in step; nextCreated runs on, so creation numbers
  // are not reused.
  store.count = 0;
}

}  // namespace xt::platform::detail
