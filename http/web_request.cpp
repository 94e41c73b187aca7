#include "http/web_request.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "http/cookies.h"
#include "http/detail/text_search.h"
#include "http/text_routines.h"
#include "http/url.h"

namespace xt::http {

namespace {

using detail::ContainsFolded;
using detail::StartsWithFolded;
using platform::HttpError;

constexpr std::string_view kVerbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int32_t kGet = 0;
constexpr int32_t kPost = 1;
constexpr int32_t kHead = 2;
// The most one read asks for when it goes straight into the body (larger than kReadChunk: fewer calls, no copy).
constexpr std::size_t kReadPiece = 1 << 20;

bool EqualsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithFolded(a, b);
}

// The handles of one request, closed in the order request, connection, session.
struct Handles {
  platform::HttpSession* session = nullptr;
  platform::HttpConnection* connection = nullptr;
  platform::HttpRequest* request = nullptr;

  void CloseRequest() {
    platform::HttpClose(request);
    request = nullptr;
  }
  void CloseConnection() {
    CloseRequest();
    platform::HttpClose(connection);
    connection = nullptr;
  }
  ~Handles() {
    CloseConnection();
    platform::HttpClose(session);
  }
};

// The body under construction. With a length announced by the answer it is read straight into a block of that size,
// which becomes the result without a copy; otherwise (or past that length) it grows geometrically. Never more than
// Bytes can hold.
class BodyBuffer {
 public:
  // Announced lengths above this are not trusted for a block made in advance: the body grows as it arrives.
  static constexpr uint64_t kPresizeLimit = uint64_t{256} << 20;

  BodyBuffer() = default;
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;
  ~BodyBuffer() { std::free(data_); }

  void Presize(uint64_t announced) {
    if (announced == 0 || announced > kPresizeLimit) return;
    block_ = Bytes::Zeroed(static_cast<std::size_t>(announced));
    platform::HttpPrepareBodyBlock(block_.data(), block_.size());
  }

  // Where the next read of up to *want bytes goes. *want may shrink (to what the block has left); 0 means "read into
  // a buffer of your own and Append it". kTooLarge or kNoMemory when no room can be made.
  HttpError Room(char** at, std::size_t* want) {
    if (!block_.empty()) {
      std::size_t left = block_.size() - size_;
      *want = left < *want ? left : *want;
      *at = reinterpret_cast<char*>(block_.data()) + size_;
      return HttpError::kNone;
    }
    HttpError grown = Grow(*want);
    if (grown != HttpError::kNone) return grown;
    *at = data_ + size_;
    return HttpError::kNone;
  }
  void Commit(std::size_t n) { size_ += n; }

  // Appends bytes that were read elsewhere; kTooLarge or kNoMemory (nothing appended) when there is no room.
  HttpError Append(const char* bytes, std::size_t n) {
    if (!block_.empty()) {
      // More than was announced: continue in a growing buffer.
      HttpError grown = Grow(size_ + n);
      if (grown != HttpError::kNone) return grown;
      std::memcpy(data_, block_.data(), size_);
      block_ = Bytes();
    }
    HttpError grown = Grow(n);
    if (grown != HttpError::kNone) return grown;
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
    return HttpError::kNone;
  }

  std::size_t size() const { return size_; }

  // The body as Bytes (the empty Bytes when a copy cannot be allocated; compare its size with size()).
  Bytes Take() {
    if (!block_.empty()) return size_ == block_.size() ? std::move(block_) : Bytes(block_.data(), size_);
    return Bytes(data_, size_);
  }

 private:
  // Room for n more bytes in the growing buffer.
  HttpError Grow(std::size_t n) {
    if (n > Bytes::kMaxLength - size_) return HttpError::kTooLarge;
    if (size_ + n <= capacity_) return HttpError::kNone;
    std::size_t wanted = capacity_ < 16384 ? 16384 : capacity_;
    while (wanted < size_ + n) wanted = wanted > Bytes::kMaxLength / 2 ? Bytes::kMaxLength : wanted * 2;
    void* grown = std::realloc(data_, wanted);
    if (grown == nullptr) return HttpError::kNoMemory;
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
    return HttpError::kNone;
  }

  Bytes block_;  // the block made for an announced length, while the body fits it
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------------
// Text work on headers
// ---------------------------------------------------------------------------------------------------------------------

// The trimmed value of the first line named `name` (ASCII case folded); empty when there is none.
std::string_view HeaderValue(std::string_view lines, std::string_view name) {
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find("\r\n", at);
    std::string_view line = lines.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? lines.size() : end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (EqualsFolded(detail::TrimView(line.substr(0, colon)), name)) return detail::TrimView(line.substr(colon + 1));
  }
  return {};
}

// Step 4, mended: the value of the first User-Agent line, when it is a usable one; else the default agent.
std::string UserAgentOf(std::string_view headers) {
  if (!ContainsFolded(headers, "User-Agent:")) return std::string(kDefaultUserAgent);
  std::string_view agent = HeaderValue(headers, "User-Agent");
  agent = detail::TrimView(agent);
  if (agent.empty() || agent.find_first_of("\r\n") != std::string_view::npos) return std::string(kDefaultUserAgent);
  return std::string(agent);
}

// The header lines without any Cookie line: what goes to another origin after a redirect.
std::string WithoutCookieLines(std::string_view lines) {
  std::string out;
  for (std::string_view line : detail::Split(lines, "\r\n")) {
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsFolded(detail::TrimView(line.substr(0, colon)), "Cookie")) continue;
    if (!out.empty()) out += "\r\n";
    out.append(line);
  }
  return out;
}

// The status code of the status line that starts raw headers ("HTTP/1.1 302 Found"), 0 when there is none.
int32_t StatusOf(std::string_view raw) {
  if (raw.substr(0, 5) != "HTTP/") return 0;
  std::size_t space = raw.find(' ');
  if (space == std::string_view::npos) return 0;
  int32_t status = 0;
  for (std::size_t i = space + 1; i < raw.size() && i < space + 4; ++i) {
    if (raw[i] < '0' || raw[i] > '9') return 0;
    status = status * 10 + (raw[i] - '0');
  }
  return status;
}

bool IsRedirect(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The body length the answer announces with Content-Length; 0 when it announces none, when the body is chunked, or
// when the answer has no body (HEAD, 1xx, 204, 304).
uint64_t AnnouncedLength(std::string_view raw, std::string_view verb) {
  int32_t status = StatusOf(raw);
  if (verb == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) return 0;
  std::size_t firstLineEnd = raw.find("\r\n");
  std::string_view headerLines = raw.substr(firstLineEnd == std::string_view::npos ? raw.size() : firstLineEnd);
  if (ContainsFolded(HeaderValue(headerLines, "Transfer-Encoding"), "chunked")) return 0;
  std::string_view length = HeaderValue(headerLines, "Content-Length");
  uint64_t announced = 0;
  for (char c : length) {
    if (c < '0' || c > '9') return 0;
    announced = announced * 10 + static_cast<uint64_t>(c - '0');
    if (announced > (uint64_t{1} << 62)) break;
  }
  return announced;
}

// ---------------------------------------------------------------------------------------------------------------------
// The request
// ---------------------------------------------------------------------------------------------------------------------
Bytes Run(std::string_view url, const WebRequestOptions& options, WebRequestOutcome& outcome) {
  // 1. The caller's header lines, their names normalised.
  std::string headers(options.extraHeaders.value_or(std::string_view()));
  if (options.normaliseHeaderNames.value_or(true)) headers = std::string(NormaliseHeaderNames(headers).view());

  // 2. The verb.
  int32_t method = options.method.value_or(kGet);
  if (method < 0 || method > 7) method = kGet;
  std::string verb(kVerbs[method]);

  // 3. Secure when the URL starts with "https://".
  bool secure = StartsWithFolded(url, "https://");

  // 4. The user agent.
  std::string agent = UserAgentOf(headers);

  // 5. The session, direct or through the proxy in WinINet's proxy-list form.
  std::string_view proxy = options.proxy.value_or(std::string_view());
  std::string proxyList;
  if (!proxy.empty()) {
    if (options.socksProxy.value_or(false)) {
      proxyList = "SOCKS=" + std::string(proxy);
    } else if (secure) {
      proxyList = std::string(proxy);
    } else {
      proxyList = "http=" + std::string(proxy);
    }
  }
  Handles handles;
  handles.session = platform::HttpOpenSession(agent, proxyList);
  if (handles.session == nullptr) return Bytes();

  // 6. The server. WinINet's port is 16 bits wide: a larger number names no port we would connect to.
  Text host = UrlHost(url);
  int32_t port = UrlPort(url);
  if (port < 0 || port > 65535) return Bytes();
  handles.connection = platform::HttpConnect(handles.session, host.view(), static_cast<uint16_t>(port));
  if (handles.connection == nullptr) return Bytes();

  // 7 and 8. The request; the process-wide cookie store is off when the caller gives a jar, even an empty one.
  const bool jarGiven = options.cookies != nullptr;
  handles.request =
      platform::HttpOpenRequest(handles.connection, verb, UrlObject(url).view(), {secure, jarGiven});
  if (handles.request == nullptr) return Bytes();
  outcome.opened = true;

  // 9. Default headers.
  if (options.completeHeaders.value_or(true)) {
    if (headers.empty()) headers = "Accept: */*";
    if (!ContainsFolded(headers, "Accept:")) headers += "\r\nAccept: */*";
    if (!ContainsFolded(headers, "Referer:")) headers += "\r\nReferer: " + std::string(url);
    if (!ContainsFolded(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (method == kPost && !ContainsFolded(headers, "Content-Type:")) {
      headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
  }

  // 10. The jar's cookies.
  if (jarGiven && !options.cookies->empty()) {
    std::string_view jar = options.cookies->view();
    headers += jar.find("Cookie:") != std::string_view::npos ? "\r\n" + std::string(jar)
                                                             : "\r\nCookie: " + std::string(jar);
  }

  // 11. The body: none for GET; otherwise bodyBytes, replaced first by bodyText's bytes when empty. HEAD sends none.
  Bytes localBody;
  const Bytes* body = nullptr;
  if (method != kGet) {
    Bytes& bodyVariable = options.bodyBytes != nullptr ? *options.bodyBytes : localBody;
    if (bodyVariable.empty()) bodyVariable = Bytes(options.bodyText.value_or(std::string_view()));
    if (method != kHead) body = &bodyVariable;
  }
  auto send = [&] {
    return platform::HttpSend(handles.request, headers, body != nullptr ? body->data() : nullptr,
                              body != nullptr ? body->size() : 0);
  };
  HttpError error = send();

  // Redirects, unless noRedirect.
  std::string currentUrl = StartsWithFolded(url, "http://") || secure ? std::string(url) : "http://" + std::string(url);
  while (error == HttpError::kNone && !options.noRedirect.value_or(false)) {
    Text raw = platform::HttpRawHeaders(handles.request);
    int32_t status = StatusOf(raw.view());
    std::string_view rawLines = raw.view();
    std::string_view location = IsRedirect(status) ? HeaderValue(rawLines, "Location") : std::string_view();
    if (location.empty() || outcome.redirects == kMaxRedirects) break;
    Text next = ResolveUrlReference(currentUrl, location);
    if (next.empty()) break;
    if (status == 303 || status == 301 || status == 302) {
      bool keepsVerb = verb == "HEAD" || (status != 303 && verb == "GET");
      if (!keepsVerb) verb = "GET";
      body = nullptr;
    }
    bool nextSecure = StartsWithFolded(next.view(), "https://");
    Text nextHost = UrlHost(next.view());
    int32_t nextPort = UrlPort(next.view());
    bool sameServer = nextHost == host && nextPort == port;
    if (!sameServer || nextSecure != secure) headers = WithoutCookieLines(headers);
    ++outcome.redirects;
    handles.CloseRequest();
    if (!sameServer) {
      handles.CloseConnection();
      if (nextPort < 0 || nextPort > 65535) {
        error = HttpError::kInvalidArgument;
        break;
      }
      handles.connection =
          platform::HttpConnect(handles.session, nextHost.view(), static_cast<uint16_t>(nextPort));
    }
    if (handles.connection != nullptr) {
      handles.request =
          platform::HttpOpenRequest(handles.connection, verb, UrlObject(next.view()).view(), {nextSecure, jarGiven});
    }
    if (handles.request == nullptr) {
      error = HttpError::kOther;
      break;
    }
    host = std::move(nextHost);
    port = nextPort;
    secure = nextSecure;
    currentUrl = std::string(next.view());
    error = send();
  }
  outcome.error = error;

  // 12. The body, read until a read gives nothing or fails. Reads go straight into the body, kReadPiece at most.
  BodyBuffer received;
  if (error == HttpError::kNone) {
    outcome.responded = true;
    Text announcedBy = platform::HttpRawHeaders(handles.request);
    received.Presize(AnnouncedLength(announcedBy.view(), verb));
    char chunk[kReadChunk];
    for (;;) {
      char* at = nullptr;
      std::size_t want = kReadPiece;
      HttpError read = received.Room(&at, &want);
      std::size_t got = 0;
      if (read == HttpError::kNone) {
        read = platform::HttpRead(handles.request, want > 0 ? at : chunk, want > 0 ? want : sizeof chunk, &got);
      }
      if (read == HttpError::kNone && got == 0) {
        outcome.complete = true;
        break;
      }
      if (read == HttpError::kNone) {
        if (want > 0) {
          received.Commit(got);
        } else {
          read = received.Append(chunk, got);
        }
      }
      if (read != HttpError::kNone) {
        outcome.error = read;
        break;
      }
    }
  }

  // 13. The final response's raw headers (the empty Text when no answer arrived).
  Text rawHeaders = handles.request != nullptr ? platform::HttpRawHeaders(handles.request) : Text();
  outcome.status = StatusOf(rawHeaders.view());
  if (outcome.complete && received.size() < AnnouncedLength(rawHeaders.view(), verb)) {
    outcome.complete = false;
    outcome.error = HttpError::kConnectionLost;
  }

  // 14. Close request, connection and session.
  handles.CloseConnection();

  // 15 and 16. The returned cookies, merged into a given jar.
  Text returned = ParseSetCookies(rawHeaders.view());
  if (jarGiven && options.mergeCookies.value_or(true)) returned = MergeCookies(*options.cookies, returned.view());
  if (options.returnedHeaders != nullptr) *options.returnedHeaders = std::move(rawHeaders);
  if (options.returnedCookies != nullptr) *options.returnedCookies = std::move(returned);

  // 17. The body.
  Bytes result = received.Take();
  if (result.size() != received.size()) {
    outcome.complete = false;
    outcome.error = HttpError::kNoMemory;
  }
  return result;
}

}  // namespace

Bytes WebRequest(std::string_view url, const WebRequestOptions& options) noexcept {
  WebRequestOutcome local;
  WebRequestOutcome& outcome = options.outcome != nullptr ? *options.outcome : local;
  outcome = WebRequestOutcome();
  try {
    return Run(url, options, outcome);
  } catch (const std::bad_alloc&) {
    outcome.complete = false;
    outcome.error = HttpError::kNoMemory;
    return Bytes();
  }
}

bool TrustCertificateAuthority(std::string_view pemPath) noexcept {
  return platform::HttpTrustCertificateAuthority(pemPath);
}

}  // namespace xt::http
