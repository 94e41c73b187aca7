// The HTTP transport on libcurl, behaving as WinINet does (see platform/http_transport.h).
//
// Each session owns a multi handle (its connection cache); each request is one easy handle driven by that multi
// handle, so the body streams through a small staging buffer instead of being held whole. libcurl never follows a
// redirect and never sees a cookie of its own: the request lines are assembled here in WinINet's order and the
// process-wide cookie store (http_transport_cookies.h) is applied here.
#include "platform/http_transport.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/posix/http_transport_cookies.h"

namespace xt::platform {

namespace {

// WinINet's defaults as Windows reports them (InternetQueryOption): connect 60 s, send and receive 30 s each.
constexpr long kConnectTimeoutMs = 60000;
constexpr long kIdleTimeoutSeconds = 30;
// libcurl's receive buffer: large reads from the socket for large bodies.
constexpr long kReceiveBuffer = 256 * 1024;
// The most bytes staged between two reads before the transfer is paused; keeps a large body from piling up.
constexpr std::size_t kStagingLimit = 1 << 20;

// ---------------------------------------------------------------------------------------------------------------------
// Errors: every CURLcode and CURLMcode becomes an HttpError here and nowhere else
// ---------------------------------------------------------------------------------------------------------------------
HttpError FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpError::kNone;
    case CURLE_OUT_OF_MEMORY:
      return HttpError::kNoMemory;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
      return HttpError::kInvalidArgument;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return HttpError::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::kTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HttpError::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
      return HttpError::kTls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return HttpError::kConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::kProtocol;
    case CURLE_PROXY:
      return HttpError::kProxy;
    default:
      return HttpError::kOther;
  }
}

HttpError FromCurlMulti(CURLMcode code) {
  switch (code) {
    case CURLM_OK:
      return HttpError::kNone;
    case CURLM_OUT_OF_MEMORY:
      return HttpError::kNoMemory;
    default:
      return HttpError::kOther;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Process-wide state: libcurl's global initialisation and the extra certificate authority
// ---------------------------------------------------------------------------------------------------------------------
bool GlobalInit() {
  // curl_global_init is not thread-safe; the static makes the first caller run it once for everyone.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

std::mutex gAuthorityLock;
std::string* gAuthorities = nullptr;  // the trusted PEM texts, one after another; never freed (see TheStore)

std::string Authorities() {
  std::lock_guard<std::mutex> guard(gAuthorityLock);
  return gAuthorities != nullptr ? *gAuthorities : std::string();
}

// ---------------------------------------------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------------------------------------------
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Host names as WinINet connects to them: letters, digits, "-", ".", "_", or an IPv6 literal in brackets. Anything
// else (a "@", a "/", a space) could make libcurl read another host out of the URL, so it is refused.
bool IsPlainHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

// The request target as it goes on the request line: spaces, control bytes and bytes above 0x7E percent-encoded.
std::string EscapeTarget(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size() + 1);
  if (target.empty() || (target.front() != '/' && target.front() != '*')) out += '/';
  for (char c : target) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Authority(std::string_view host, uint16_t port, bool secure) {
  std::string out(host);
  if (port != (secure ? 443 : 80)) out += ":" + std::to_string(port);
  return out;
}

// ---------------------------------------------------------------------------------------------------------------------
// The proxy list, in WinINet's form
// ---------------------------------------------------------------------------------------------------------------------
struct ProxyList {
  std::string plain, http, https, socks;  // "host:port" each, empty when absent
};

ProxyList ParseProxyList(std::string_view text) {
  ProxyList list;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ';' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ';' && text[i] != '\t') ++i;
    std::string_view entry = text.substr(start, i - start);
    if (entry.empty()) continue;
    std::string_view scheme;
    std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos) {
      scheme = entry.substr(0, equals);
      entry.remove_prefix(equals + 1);
    }
    std::size_t slashes = entry.find("://");
    if (slashes != std::string_view::npos) entry.remove_prefix(slashes + 3);
    while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
    if (entry.empty()) continue;
    std::string* slot = nullptr;
    if (scheme.empty()) {
      slot = &list.plain;
    } else if (EqualsFolded(scheme, "http")) {
      slot = &list.http;
    } else if (EqualsFolded(scheme, "https")) {
      slot = &list.https;
    } else if (EqualsFolded(scheme, "socks")) {
      slot = &list.socks;
    }
    if (slot != nullptr && slot->empty()) *slot = std::string(entry);
  }
  return list;
}

// ---------------------------------------------------------------------------------------------------------------------
// The request lines, in WinINet's order and with its replacement rule
// ---------------------------------------------------------------------------------------------------------------------
struct HeaderLine {
  std::string name;
  std::string value;
};

void AddReplacing(std::vector<HeaderLine>& lines, std::string_view name, std::string_view value) {
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (EqualsFolded(it->name, name)) {
      lines.erase(it);
      break;
    }
  }
  lines.push_back({std::string(name), std::string(value)});
}

bool HasHeader(const std::vector<HeaderLine>& lines, std::string_view name) {
  for (const HeaderLine& line : lines) {
    if (EqualsFolded(line.name, name)) return true;
  }
  return false;
}

// A list for CURLOPT_HTTPHEADER; false on allocation failure (the list built so far is freed).
bool Append(curl_slist** list, const std::string& line) {
  curl_slist* grown = curl_slist_append(*list, line.c_str());
  if (grown == nullptr) {
    curl_slist_free_all(*list);
    *list = nullptr;
    return false;
  }
  *list = grown;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------------------------------
struct HttpSession {
  std::string agent;
  ProxyList proxies;
  CURLM* multi = nullptr;
};

struct HttpConnection {
  HttpSession* session = nullptr;
  std::string host;
  uint16_t port = 0;
};

struct HttpRequest {
  HttpConnection* connection = nullptr;
  std::string verb;
  std::string target;
  HttpRequestFlags flags;

  CURL* easy = nullptr;
  bool added = false;  // to the session's multi handle
  curl_slist* headers = nullptr;
  curl_slist* proxyHeaders = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  std::string answerHeaders;  // the current answer's status line and header lines
  bool headersComplete = false;
  bool responded = false;  // a final answer's headers arrived
  std::string staging;     // body bytes received and not yet read
  std::size_t stagingRead = 0;
  char* readTarget = nullptr;  // while a read waits: the caller's buffer, filled straight from libcurl
  std::size_t readCapacity = 0;
  std::size_t readGot = 0;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
};

namespace {

// libcurl hands over each header line as it arrives, the status line first. A 1xx answer is followed by the real
// one: a new status line starts the collection again.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<HttpRequest*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  try {
    if (line.substr(0, 5) == "HTTP/") request->answerHeaders.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    request->answerHeaders.append(line);
    request->answerHeaders.append("\r\n");
    if (line.empty()) {
      const std::string& all = request->answerHeaders;
      bool interim = all.size() > 9 && all.compare(0, 5, "HTTP/") == 0 && all[all.find(' ') + 1] == '1';
      if (!interim) request->headersComplete = true;
    }
  } catch (const std::bad_alloc&) {
    return 0;  // makes libcurl fail the transfer with CURLE_WRITE_ERROR
  }
  return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<HttpRequest*>(user);
  std::size_t n = size * count;
  const std::size_t total = n;
  if (request->readTarget != nullptr && request->readGot < request->readCapacity) {
    // A read is waiting: its buffer takes what fits, without a stop in the staging buffer.
    std::size_t direct = request->readCapacity - request->readGot;
    if (direct > n) direct = n;
    std::memcpy(request->readTarget + request->readGot, data, direct);
    request->readGot += direct;
    data += direct;
    n -= direct;
    if (n == 0) return total;
  }
  if (request->staging.size() - request->stagingRead >= kStagingLimit) {
    if (n != total) {
      // Part of this delivery went to the reader already; the rest is staged anyway (pausing would deliver it all
      // again).
      request->staging.append(data, n);
      return total;
    }
    request->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  try {
    if (request->stagingRead > 0 && request->stagingRead == request->staging.size()) {
      request->staging.clear();
      request->stagingRead = 0;
    }
    request->staging.append(data, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return total;
}

std::string PathOf(std::string_view target) {
  std::size_t end = target.find_first_of("?#");
  std::string path(target.substr(0, end));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return path;
}

// Stores the cookies of the answer's Set-Cookie lines (the header name in any case).
void StoreAnswerCookies(const HttpRequest& request) {
  std::string_view all = request.answerHeaders;
  std::string path = PathOf(request.target);
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::size_t start = all.find("\r\n");
  while (start != std::string_view::npos && start + 2 < all.size()) {
    start += 2;
    std::size_t end = all.find("\r\n", start);
    std::string_view line = all.substr(start, end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsFolded(TrimBlanks(line.substr(0, colon)), "set-cookie")) {
      detail::StoreCookie(TrimBlanks(line.substr(colon + 1)), request.connection->host, path, now);
    }
    start = end;
  }
}

// Builds the header lists and sets every option of the easy handle. Any failure is returned as it is.
CURLcode Prepare(HttpRequest& r, std::string_view callerHeaders, const void* body, std::size_t n) {
  const HttpConnection& connection = *r.connection;
  const HttpSession& session = *connection.session;
  const bool secure = r.flags.secure;
  const bool isGet = r.verb == "GET";
  const bool isHead = r.verb == "HEAD";

  std::vector<HeaderLine> lines;
  if (!isGet) lines.push_back({"Content-Length", std::to_string(body != nullptr ? n : 0)});
  lines.push_back({"User-Agent", session.agent});
  std::size_t at = 0;
  while (at <= callerHeaders.size()) {
    std::size_t end = callerHeaders.find("\r\n", at);
    std::string_view line = callerHeaders.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? callerHeaders.size() + 1 : end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = TrimBlanks(line.substr(0, colon));
    if (name.empty()) continue;
    AddReplacing(lines, name, TrimBlanks(line.substr(colon + 1)));
  }
  if (!r.flags.noCookies) {
    std::string stored = detail::CookiesFor(connection.host, PathOf(r.target), secure, std::time(nullptr));
    if (!stored.empty()) AddReplacing(lines, "Cookie", stored);
  }

  for (const HeaderLine& line : lines) {
    // libcurl reads "name:" with nothing after it as "do not send name"; "name;" sends the empty header.
    std::string text = line.value.empty() ? line.name + ";" : line.name + ": " + line.value;
    if (!Append(&r.headers, text)) return CURLE_OUT_OF_MEMORY;
  }
  // libcurl's own lines that WinINet never sends; a caller's line of the same name goes out instead.
  for (const char* own : {"Accept", "Expect", "Content-Type", "Transfer-Encoding"}) {
    if (!HasHeader(lines, own) && !Append(&r.headers, std::string(own) + ":")) return CURLE_OUT_OF_MEMORY;
  }

  // The proxy for this scheme: its own entry, else a plain entry, else SOCKS; none means direct.
  const ProxyList& proxies = session.proxies;
  const std::string& own = secure ? proxies.https : proxies.http;
  std::string proxy;
  bool socks = false;
  if (!own.empty()) {
    proxy = own;
  } else if (!proxies.plain.empty()) {
    proxy = proxies.plain;
  } else if (!proxies.socks.empty()) {
    proxy = proxies.socks;
    socks = true;
  }
  const bool plainProxy = !proxy.empty() && !socks && !secure;  // the request line then holds the absolute URL

  std::string authority = Authority(connection.host, connection.port, secure);
  std::string url = std::string(secure ? "https://" : "http://") + authority + "/";
  std::string target = EscapeTarget(r.target);
  if (plainProxy) target = "http://" + authority + target;
  if (!proxy.empty() && !socks) {
    if (!Append(&r.proxyHeaders, "Proxy-Connection:")) return CURLE_OUT_OF_MEMORY;
    // A CONNECT carries Host and User-Agent only; a plain proxy request already has its User-Agent line.
    if (secure && !Append(&r.proxyHeaders, "User-Agent: " + session.agent)) return CURLE_OUT_OF_MEMORY;
  }
  std::string authorities = Authorities();
  std::string proxyUrl = proxy.empty() ? std::string() : (socks ? "socks4://" : "http://") + proxy;

  CURL* easy = r.easy;
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, r.errorText);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_REQUEST_TARGET, target.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, kIdleTimeoutSeconds);
  set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!authorities.empty()) {
    // Added to the store next to the system's certificate folder (CURLOPT_CAPATH stays at its default).
    curl_blob blob{authorities.data(), authorities.size(), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  }
  set(CURLOPT_PROXY, proxyUrl.c_str());  // "" is a direct connection, whatever the environment says
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(CURLOPT_HTTPHEADER, r.headers);
  set(CURLOPT_PROXYHEADER, r.proxyHeaders);
  set(CURLOPT_HEADERFUNCTION, &OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&r));
  set(CURLOPT_WRITEFUNCTION, &OnBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&r));
  if (isGet) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (isHead) {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body != nullptr ? n : 0));
    set(CURLOPT_POSTFIELDS, body != nullptr ? static_cast<const char*>(body) : "");
    if (r.verb != "POST") set(CURLOPT_CUSTOMREQUEST, r.verb.c_str());
  }
  return rc;
}

// Drives the transfer until `ready` holds or it ends. The result of the transfer is in r.done / r.result.
template <typename Ready>
HttpError Drive(HttpRequest& r, Ready ready) {
  CURLM* multi = r.connection->session->multi;
  while (!ready() && !r.done) {
    if (r.paused && r.staging.size() - r.stagingRead < kStagingLimit) {
      r.paused = false;
      CURLcode resumed = curl_easy_pause(r.easy, CURLPAUSE_CONT);
      if (resumed != CURLE_OK) return FromCurl(resumed);
      if (ready() || r.done) break;
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) return FromCurlMulti(mc);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == r.easy) {
        r.done = true;
        r.result = message->data.result;
      }
    }
    if (ready() || r.done) break;
    mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) return FromCurlMulti(mc);
  }
  return HttpError::kNone;
}

}  // namespace

HttpSession* HttpOpenSession(std::string_view agent, std::string_view proxyList) noexcept {
  if (!GlobalInit()) return nullptr;
  auto* session = new (std::nothrow) HttpSession;
  if (session == nullptr) return nullptr;
  try {
    session->agent = std::string(agent);
    session->proxies = ParseProxyList(proxyList);
  } catch (const std::bad_alloc&) {
    delete session;
    return nullptr;
  }
  session->multi = curl_multi_init();
  if (session->multi == nullptr) {
    delete session;
    return nullptr;
  }
  return session;
}

HttpConnection* HttpConnect(HttpSession* session, std::string_view host, uint16_t port) noexcept {
  if (session == nullptr || host.empty()) return nullptr;
  auto* connection = new (std::nothrow) HttpConnection;
  if (connection == nullptr) return nullptr;
  try {
    connection->host = std::string(host);
  } catch (const std::bad_alloc&) {
    delete connection;
    return nullptr;
  }
  connection->session = session;
  connection->port = port;
  return connection;
}

HttpRequest* HttpOpenRequest(HttpConnection* connection, std::string_view verb, std::string_view target,
                             HttpRequestFlags flags) noexcept {
  if (connection == nullptr || verb.empty()) return nullptr;
  auto* request = new (std::nothrow) HttpRequest;
  if (request == nullptr) return nullptr;
  try {
    request->verb = std::string(verb);
    request->target = std::string(target);
  } catch (const std::bad_alloc&) {
    delete request;
    return nullptr;
  }
  request->connection = connection;
  request->flags = flags;
  request->easy = curl_easy_init();
  if (request->easy == nullptr) {
    delete request;
    return nullptr;
  }
  return request;
}

HttpError HttpSend(HttpRequest* request, std::string_view headers, const void* body, std::size_t n) noexcept {
  if (request == nullptr || request->added) return HttpError::kInvalidArgument;
  HttpRequest& r = *request;
  // WinINet's port 0 (INTERNET_INVALID_PORT_NUMBER) is the scheme's default port.
  if (r.connection->port == 0) r.connection->port = r.flags.secure ? 443 : 80;
  if (!IsPlainHost(r.connection->host)) return HttpError::kInvalidArgument;
  if (r.verb == "GET") body = nullptr;
  CURLcode prepared = CURLE_OK;
  try {
    prepared = Prepare(r, headers, body, n);
  } catch (const std::bad_alloc&) {
    prepared = CURLE_OUT_OF_MEMORY;
  }
  if (prepared != CURLE_OK) return FromCurl(prepared);
  CURLMcode added = curl_multi_add_handle(r.connection->session->multi, r.easy);
  if (added != CURLM_OK) return FromCurlMulti(added);
  r.added = true;
  HttpError driven = Drive(r, [&] { return r.headersComplete; });
  if (driven != HttpError::kNone) return driven;
  if (!r.headersComplete) {
    r.answerHeaders.clear();
    return r.result != CURLE_OK ? FromCurl(r.result) : HttpError::kProtocol;
  }
  r.responded = true;
  if (!r.flags.noCookies) {
    try {
      StoreAnswerCookies(r);
    } catch (const std::bad_alloc&) {
      return HttpError::kNoMemory;
    }
  }
  return HttpError::kNone;
}

HttpError HttpRead(HttpRequest* request, void* buffer, std::size_t capacity, std::size_t* got) noexcept {
  if (got != nullptr) *got = 0;
  if (request == nullptr || got == nullptr || (buffer == nullptr && capacity > 0)) return HttpError::kInvalidArgument;
  HttpRequest& r = *request;
  if (!r.responded) return HttpError::kInvalidArgument;
  if (r.stagingRead == r.staging.size() && capacity > 0) {
    // Nothing staged: libcurl writes straight into the caller's buffer while the transfer is driven.
    r.readTarget = static_cast<char*>(buffer);
    r.readCapacity = capacity;
    r.readGot = 0;
    HttpError driven = Drive(r, [&] { return r.readGot > 0 || r.stagingRead < r.staging.size(); });
    std::size_t direct = r.readGot;
    r.readTarget = nullptr;
    r.readCapacity = 0;
    r.readGot = 0;
    if (direct > 0) {
      *got = direct;
      return HttpError::kNone;
    }
    if (driven != HttpError::kNone) return driven;
  }
  std::size_t available = r.staging.size() - r.stagingRead;
  if (available > 0) {
    std::size_t n = available < capacity ? available : capacity;
    std::memcpy(buffer, r.staging.data() + r.stagingRead, n);
    r.stagingRead += n;
    if (r.stagingRead == r.staging.size()) {
      r.staging.clear();
      r.stagingRead = 0;
    }
    *got = n;
    return HttpError::kNone;
  }
  return FromCurl(r.result);
}

Text HttpRawHeaders(HttpRequest* request) noexcept {
  if (request == nullptr || !request->responded) return Text();
  return Text(request->answerHeaders);
}

void HttpClose(HttpRequest* request) noexcept {
  if (request == nullptr) return;
  if (request->added) {
    // Removing a handle that is still in the multi handle cannot fail in a way that leaves it attached.
    CURLMcode removed = curl_multi_remove_handle(request->connection->session->multi, request->easy);
    static_cast<void>(removed);
  }
  curl_easy_cleanup(request->easy);
  curl_slist_free_all(request->headers);
  curl_slist_free_all(request->proxyHeaders);
  delete request;
}

void HttpClose(HttpConnection* connection) noexcept { delete connection; }

void HttpClose(HttpSession* session) noexcept {
  if (session == nullptr) return;
  CURLMcode cleaned = curl_multi_cleanup(session->multi);
  static_cast<void>(cleaned);  // fails only for a handle that is not a multi handle
  delete session;
}

void HttpPrepareBodyBlock(void* block, std::size_t n) noexcept {
  constexpr std::uintptr_t kHugePage = 2u << 20;
  if (block == nullptr || n < 2 * kHugePage) return;
  auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(block) + n) & ~(kHugePage - 1);
  if (end <= start) return;
  // Only advice: when the kernel declines, the block is filled with ordinary pages.
  static_cast<void>(::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE));
}

bool HttpTrustCertificateAuthority(std::string_view pemPath) noexcept {
  Bytes pem;
  if (!ReadWholeFile(pemPath, &pem)) return false;
  if (pem.view().find("-----BEGIN CERTIFICATE-----") == std::string_view::npos) return false;
  try {
    std::lock_guard<std::mutex> guard(gAuthorityLock);
    if (gAuthorities == nullptr) gAuthorities = new std::string;
    gAuthorities->append(pem.view());
    gAuthorities->append("\n");
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace xt::platform
