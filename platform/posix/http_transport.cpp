// The HTTP transport on libcurl, behaving as WinINet does (see platform/http_transport.h).
//
// Each session owns a multi handle (its connection cache); each request is one easy handle driven by that multi
// handle. Body bytes go from libcurl's receive buffer straight into the caller's read buffer; a delivery that does
// not fit pauses the transfer until the next read (libcurl keeps it), so a body is never held twice. libcurl never
// follows a redirect and never sees a cookie of its own: the request lines are assembled here in WinINet's order
// and the process-wide cookie store is applied here. The phase timeouts and the deadline are kept by Drive, with
// millisecond precision; libcurl's own connect timeout and total timeout back them up.
#include "platform/http_transport.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/files.h"
#include "platform/http_answer.h"
#include "platform/http_cookie_store.h"
#include "platform/tick.h"

namespace xt::platform {

namespace {

// libcurl's receive buffer: large reads from the socket for large bodies; also the largest single delivery.
constexpr long kReceiveBuffer = 256 * 1024;
// The longest one wait in curl_multi_poll, so that a deadline or timeout is noticed promptly.
constexpr int kLongestPollMs = 1000;
// libcurl's own total timeout is set this much past the deadline, as a backstop only: the deadline is this
// transport's to notice (Drive), since libcurl's clock and the millisecond tick differ by a fraction of a millisecond,
// and a libcurl timeout just before the tick reaches the deadline would read as a receive timeout.
constexpr int64_t kDeadlineBackstopMs = 250;

// Milliseconds from now until `deadline`; negative once it has passed.
int64_t Remaining(HttpDeadline deadline) {
  return static_cast<int32_t>(deadline - TickCountMs());
}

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
    case CURLE_UNSUPPORTED_PROTOCOL:  // "Unsupported HTTP version" in a status line; the schemes are checked before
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
    } else if (EqualsAsciiFolded(scheme, "http")) {
      slot = &list.http;
    } else if (EqualsAsciiFolded(scheme, "https")) {
      slot = &list.https;
    } else if (EqualsAsciiFolded(scheme, "socks")) {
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
    if (EqualsAsciiFolded(it->name, name)) {
      lines.erase(it);
      break;
    }
  }
  lines.push_back({std::string(name), std::string(value)});
}

bool HasHeader(const std::vector<HeaderLine>& lines, std::string_view name) {
  for (const HeaderLine& line : lines) {
    if (EqualsAsciiFolded(line.name, name)) return true;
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
  HttpTimeouts timeouts;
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
  bool tunnelled = false;  // https through an HTTP proxy

  // The answer's head as it arrives.
  std::string answerHeaders;  // the current answer's status line and header lines
  std::size_t headerBytes = 0;
  std::size_t bytesBeforeStatus = 0;  // bytes that came where a status line belongs (libcurl hands them as body)
  bool headersComplete = false;       // the final answer's head is in
  bool responded = false;             // ... and was taken
  HttpAnswer answer;

  // The caller's read in progress: libcurl writes straight into its buffer.
  char* readTarget = nullptr;
  std::size_t readCapacity = 0;
  std::size_t readGot = 0;
  std::string overflow;  // the rest of a delivery larger than the reader's buffer
  std::size_t overflowRead = 0;
  bool paused = false;
  uint64_t bodyReceived = 0;

  // Progress, for the phase timeouts.
  bool connected = false;     // TCP, the tunnel and TLS are up
  bool requestSent = false;   // ... and the whole request went out
  uint32_t phaseStart = 0;    // when the current phase began (or last made progress)
  curl_off_t uploaded = 0;    // request body bytes sent so far
  curl_off_t uploadTotal = 0;
  HttpDeadline deadline = 0;

  HttpError failure = HttpError::kNone;  // what ended the exchange, once something did
  bool done = false;
  CURLcode result = CURLE_OK;
};

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// libcurl's callbacks
// ---------------------------------------------------------------------------------------------------------------------

// libcurl hands over each header line as it arrives, the status line first. A 1xx answer is followed by the real
// one: a new status line starts the collection again. Lines after the final head (a chunked body's trailer) are not
// kept.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<HttpRequest*>(user);
  std::size_t n = size * count;
  if (request->headersComplete) return n;
  std::string_view line(data, n);
  try {
    if (line.substr(0, 5) == "HTTP/" || line.substr(0, 5) == "http/") {
      request->answerHeaders.clear();
      request->headerBytes = 0;
    }
    request->headerBytes += n;
    if (request->headerBytes > kMaxAnswerHeaderBytes) {
      request->failure = HttpError::kProtocol;
      return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    bool first = request->answerHeaders.empty();
    request->answerHeaders.append(line);
    // WinINet writes a status line without a reason phrase with the space before it ("HTTP/1.1 200 ").
    if (first && line.size() == 12 && ParseStatusLine(line).valid) request->answerHeaders.push_back(' ');
    request->answerHeaders.append("\r\n");
    if (line.empty()) {
      HttpStatusLine status = ParseStatusLine(std::string_view(request->answerHeaders).substr(
          0, request->answerHeaders.find("\r\n")));
      if (!(status.valid && status.status < 200)) request->headersComplete = true;
    }
  } catch (const std::bad_alloc&) {
    request->failure = HttpError::kNoMemory;
    return 0;
  }
  return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<HttpRequest*>(user);
  std::size_t n = size * count;
  if (!request->headersComplete) {
    // Bytes where a status line belongs (HTTP/0.9 is let through to libcurl only to see them): once a line of them
    // is complete the answer is not HTTP; a peer that closes before that has given no answer at all.
    if (std::memchr(data, '\n', n) != nullptr || request->bytesBeforeStatus + n > kMaxAnswerHeaderBytes) {
      request->failure = HttpError::kProtocol;
      return 0;
    }
    request->bytesBeforeStatus += n;
    return n;
  }
  if (request->readTarget == nullptr) {
    // No read is waiting (the head completed in this same delivery round): libcurl keeps the bytes until one is.
    request->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  std::size_t room = request->readCapacity - request->readGot;
  if (n <= room) {
    std::memcpy(request->readTarget + request->readGot, data, n);
    request->readGot += n;
    request->bodyReceived += n;
    return n;
  }
  if (request->readGot > 0) {
    request->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // A buffer smaller than one delivery: fill it and keep the rest for the next read.
  try {
    request->overflow.assign(data + room, n - room);
  } catch (const std::bad_alloc&) {
    request->failure = HttpError::kNoMemory;
    return 0;
  }
  request->overflowRead = 0;
  std::memcpy(request->readTarget, data, room);
  request->readGot = room;
  request->bodyReceived += n;
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* request = static_cast<HttpRequest*>(user);
  if (ulnow != request->uploaded) {
    request->uploaded = ulnow;
    request->phaseStart = TickCountMs();
  }
  return 0;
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
    std::string_view name = TrimAsciiBlanks(line.substr(0, colon));
    if (name.empty()) continue;
    AddReplacing(lines, name, TrimAsciiBlanks(line.substr(colon + 1)));
  }
  if (!r.flags.noCookies) {
    std::string stored = detail::StoredCookiesForRequest(connection.host, r.target, secure);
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
  r.tunnelled = !proxy.empty() && !socks && secure;

  std::string authority = Authority(connection.host, connection.port, secure);
  std::string url = std::string(secure ? "https://" : "http://") + authority + "/";
  std::string target = EncodeRequestTarget(r.target);
  if (plainProxy) target = "http://" + authority + target;
  if (!proxy.empty() && !socks) {
    if (!Append(&r.proxyHeaders, "Proxy-Connection:")) return CURLE_OUT_OF_MEMORY;
    // A CONNECT carries Host and User-Agent only; a plain proxy request already has its User-Agent line.
    if (secure && !Append(&r.proxyHeaders, "User-Agent: " + session.agent)) return CURLE_OUT_OF_MEMORY;
  }
  std::string authorities = Authorities();
  std::string proxyUrl = proxy.empty() ? std::string() : (socks ? "socks4://" : "http://") + proxy;
  int64_t total = Remaining(r.deadline);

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
  // Bytes that are not a status line reach OnBody, which tells "not HTTP" from "closed before a first line".
  set(CURLOPT_HTTP09_ALLOWED, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session.timeouts.connectMs));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>((total > 1 ? total : 1) + kDeadlineBackstopMs));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&r));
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
  r.uploadTotal = static_cast<curl_off_t>(body != nullptr && !isHead ? n : 0);
  return rc;
}

// How long the current phase may still wait, in ms; negative once its timeout has passed. Also notices when the
// connection and the sending of the request are done. The head must be complete within receiveMs of the request
// (header lines that trickle in do not restart the clock); each read waits receiveMs at most for its first byte.
int64_t PhaseRemaining(HttpRequest& r) {
  const HttpTimeouts& timeouts = r.connection->session->timeouts;
  uint32_t now = TickCountMs();
  if (!r.connected) {
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(r.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || pretransfer <= 0) {
      return kLongestPollMs;  // connecting: libcurl keeps the connect timeout
    }
    r.connected = true;
    r.phaseStart = now;
  }
  if (!r.requestSent) {
    if (r.uploaded < r.uploadTotal) return static_cast<int64_t>(timeouts.sendMs) - (now - r.phaseStart);
    r.requestSent = true;
    r.phaseStart = now;
  }
  return static_cast<int64_t>(timeouts.receiveMs) - (now - r.phaseStart);
}

// The error of a transfer that ended before its final answer's head was taken.
HttpError FailureBeforeAnswer(HttpRequest& r) {
  if (r.failure != HttpError::kNone) return r.failure;
  static_cast<void>(PhaseRemaining(r));  // brings r.connected and r.requestSent up to date
  if (r.tunnelled) {
    long connectCode = 0;
    if (curl_easy_getinfo(r.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK && connectCode >= 300) {
      return HttpError::kProxy;
    }
  }
  // libcurl ends a header line above its own limit (100 KiB, past kMaxAnswerHeaderBytes) with CURLE_OUT_OF_MEMORY
  // and no other sign; while the head is read nothing else it allocates is large enough to run out.
  if (r.result == CURLE_OUT_OF_MEMORY && r.requestSent) return HttpError::kProtocol;
  if (r.result == CURLE_OPERATION_TIMEDOUT && Remaining(r.deadline) <= 0) return HttpError::kDeadline;
  if (r.result == CURLE_OK) return HttpError::kConnectionLost;  // closed before (or inside) the first line
  return FromCurl(r.result);
}

// Drives the transfer until `ready` holds, it ends, a timeout or the deadline passes. The transfer's own end is in
// r.done / r.result; a timeout or the deadline sets r.failure.
template <typename Ready>
HttpError Drive(HttpRequest& r, Ready ready) {
  CURLM* multi = r.connection->session->multi;
  while (!ready() && !r.done && r.failure == HttpError::kNone) {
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
    if (ready() || r.done || r.failure != HttpError::kNone) break;
    int64_t deadlineLeft = Remaining(r.deadline);
    if (deadlineLeft <= 0) {
      r.failure = HttpError::kDeadline;
      break;
    }
    int64_t phaseLeft = PhaseRemaining(r);
    if (phaseLeft <= 0) {
      r.failure = HttpError::kTimeout;
      break;
    }
    int64_t wait = deadlineLeft < phaseLeft ? deadlineLeft : phaseLeft;
    if (wait > kLongestPollMs) wait = kLongestPollMs;
    mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    if (mc != CURLM_OK) return FromCurlMulti(mc);
  }
  return HttpError::kNone;
}

}  // namespace

HttpSession* HttpOpenSession(std::string_view agent, std::string_view proxyList,
                             const HttpTimeouts& timeouts) noexcept {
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
  session->timeouts = timeouts;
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

HttpError HttpSend(HttpRequest* request, std::string_view headers, const void* body, std::size_t n,
                   HttpDeadline deadline) noexcept {
  if (request == nullptr || request->added) return HttpError::kInvalidArgument;
  HttpRequest& r = *request;
  // WinINet's port 0 (INTERNET_INVALID_PORT_NUMBER) is the scheme's default port.
  if (r.connection->port == 0) r.connection->port = r.flags.secure ? 443 : 80;
  if (!IsPlainHost(r.connection->host)) return HttpError::kInvalidArgument;
  if (r.verb == "GET") body = nullptr;
  r.deadline = deadline;
  if (Remaining(deadline) <= 0) return r.failure = HttpError::kDeadline;
  CURLcode prepared = CURLE_OK;
  try {
    prepared = Prepare(r, headers, body, n);
  } catch (const std::bad_alloc&) {
    prepared = CURLE_OUT_OF_MEMORY;
  }
  if (prepared != CURLE_OK) return r.failure = FromCurl(prepared);
  CURLMcode added = curl_multi_add_handle(r.connection->session->multi, r.easy);
  if (added != CURLM_OK) return r.failure = FromCurlMulti(added);
  r.added = true;
  r.phaseStart = TickCountMs();
  HttpError driven = Drive(r, [&] { return r.headersComplete; });
  if (driven != HttpError::kNone) return r.failure = driven;
  if (!r.headersComplete || r.failure != HttpError::kNone) {
    r.answerHeaders.clear();
    return r.failure = FailureBeforeAnswer(r);
  }
  HttpError judged = JudgeAnswerHead(r.answerHeaders, r.verb, &r.answer);
  if (judged != HttpError::kNone) {
    r.answerHeaders.clear();
    r.answer = HttpAnswer();
    return r.failure = judged;
  }
  r.responded = true;
  if (!r.flags.noCookies) {
    try {
      detail::StoreAnswerCookies(r.answerHeaders, r.connection->host, r.target);
    } catch (const std::bad_alloc&) {
      return r.failure = HttpError::kNoMemory;
    }
  }
  return HttpError::kNone;
}

HttpAnswer HttpAnswerOf(HttpRequest* request) noexcept {
  return request != nullptr && request->responded ? request->answer : HttpAnswer();
}

HttpError HttpRead(HttpRequest* request, void* buffer, std::size_t capacity, std::size_t* got,
                   HttpDeadline deadline) noexcept {
  if (got != nullptr) *got = 0;
  if (request == nullptr || got == nullptr || (buffer == nullptr && capacity > 0)) return HttpError::kInvalidArgument;
  HttpRequest& r = *request;
  if (!r.responded) return r.failure != HttpError::kNone ? r.failure : HttpError::kInvalidArgument;
  if (capacity == 0) return HttpError::kNone;
  if (r.overflowRead < r.overflow.size()) {
    std::size_t take = r.overflow.size() - r.overflowRead;
    if (take > capacity) take = capacity;
    std::memcpy(buffer, r.overflow.data() + r.overflowRead, take);
    r.overflowRead += take;
    if (r.overflowRead == r.overflow.size()) {
      r.overflow.clear();
      r.overflowRead = 0;
    }
    *got = take;
    return HttpError::kNone;
  }
  if (r.failure != HttpError::kNone) return r.failure;
  r.deadline = deadline;
  r.readTarget = static_cast<char*>(buffer);
  r.readCapacity = capacity;
  r.readGot = 0;
  r.phaseStart = TickCountMs();  // the wait for the next piece of the body starts now
  HttpError driven = HttpError::kNone;
  if (r.paused) {
    // libcurl delivers what it kept while paused, straight into this buffer (or pauses again).
    r.paused = false;
    CURLcode resumed = curl_easy_pause(r.easy, CURLPAUSE_CONT);
    if (resumed != CURLE_OK) driven = FromCurl(resumed);
  }
  if (driven == HttpError::kNone && r.readGot == 0) {
    driven = Drive(r, [&] { return r.readGot > 0; });
  }
  std::size_t direct = r.readGot;
  r.readTarget = nullptr;
  r.readCapacity = 0;
  r.readGot = 0;
  if (direct > 0) {
    *got = direct;
    return HttpError::kNone;
  }
  if (driven != HttpError::kNone) return r.failure = driven;
  if (r.failure != HttpError::kNone) return r.failure;
  if (!r.done) return r.failure = HttpError::kOther;  // Drive ends only when ready, done or failed
  if (r.result == CURLE_OK) {
    if (r.answer.lengthKnown && r.bodyReceived < r.answer.length) return r.failure = HttpError::kConnectionLost;
    return HttpError::kNone;  // the end of the body
  }
  if (r.result == CURLE_OPERATION_TIMEDOUT && Remaining(r.deadline) <= 0) return r.failure = HttpError::kDeadline;
  return r.failure = FromCurl(r.result);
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
