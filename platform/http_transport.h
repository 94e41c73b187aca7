// The HTTP transport: one HTTP/1.1 exchange at a time over a session, a connection and a request, the shape of the
// WinINet calls (InternetOpen, InternetConnect, HttpOpenRequest, HttpSendRequest, InternetReadFile, HttpQueryInfo).
//
// The transport only moves bytes. It never follows a redirect and never interprets a status code beyond telling an
// answer from something that is not one; the request line's target, the header text and the body are sent as given,
// and the final answer's body is handed back as it comes. Everything that is text work (default headers, cookie
// jars, URL pieces, redirects) lives in http/.
//
// What both backends do alike (the same test program checks them against one hostile server):
//   - Time. Every call that waits returns by the caller's deadline (kDeadline), and within its phase's timeout
//     (kTimeout): connecting (TCP, the proxy's tunnel and TLS) within connectMs; sending the request without
//     progress no longer than sendMs; after the request went out, the answer's head within receiveMs, and then each
//     next piece of the body within receiveMs. Nothing is left to what WinINet or libcurl default to.
//   - Answers. The final answer is taken only with a valid status line, a header section of at most
//     kMaxAnswerHeaderBytes and a readable Content-Length (platform/http_answer.h, JudgeAnswerHead); otherwise
//     kProtocol. A peer that closes before a first line is complete gives kConnectionLost. A body that ends before
//     its Content-Length or before the last chunk of a chunked body ends with kConnectionLost after the bytes that
//     did arrive. A read returns the bytes that are there (at least one), never waiting to fill the buffer.
//   - The request. "VERB target HTTP/1.1", then Host, Content-Length (every verb but GET, 0 without a body),
//     User-Agent, the caller's header lines, then the stored cookies as one Cookie line; nothing of the backend's own
//     (no Accept, Expect, Content-Type, Proxy-Connection). A caller's line whose name is already present (ASCII case
//     folded) replaces it: the old line goes, the new one is appended; a caller's Host line takes the place of the
//     Host line. Empty lines and lines without ":" are dropped; every line is sent as "name: value" with the value
//     trimmed. The target is sent with spaces, control bytes and bytes above 0x7E percent-encoded
//     (EncodeRequestTarget).
//   - Only http and https; the connection goes exactly to the host and port given (IsPlainHost); the server
//     certificate and its name are verified; no environment proxy is ever obeyed.
//   - Proxies, in WinINet's proxy-list form: entries "host:port" (every scheme), "http=host:port",
//     "https=host:port" or "SOCKS=host:port", separated by spaces or ";". A scheme's own entry wins, then a plain
//     entry, then SOCKS. https goes through an HTTP proxy with CONNECT, which carries Host and User-Agent only (never
//     the caller's lines: they may hold the cookie jar); a proxy that refuses the tunnel gives kProxy.
//   - Cookies: one process-wide store in memory (platform/http_cookie_store.h), bounded, filled from every answer
//     and sent with every request that does not ask for noCookies.
//
// Windows: WinINet, the A calls (they pass code page 936 bytes through unchanged), INTERNET_FLAG_NO_AUTO_REDIRECT and
// INTERNET_FLAG_NO_COOKIES on every request. WinINet's blocking calls run on a worker thread of the request, so that
// the caller can return at a bound that WinINet under Wine does not keep (it ignores the connect timeout, never times
// out an answer that keeps arriving, and a handle closed from another thread does not end a blocked call); a worker
// left behind ends when its call does. SOCKS proxies: Wine's WinINet connects directly instead.
// Linux: libcurl, made to behave as WinINet does (SOCKS version 4, names resolved locally).
//
// Errors: each backend translates its system's codes (GetLastError, CURLcode) into HttpError at one point.
// Threads: distinct sessions may be used on different threads at once; one session and everything opened on it
// belong to one thread at a time. The cookie store and the trusted authorities are shared and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace xt::platform {

// ---------------------------------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------------------------------

enum class HttpError : uint8_t {
  kNone = 0,
  kNoMemory,           // an allocation failed
  kInvalidArgument,    // a host, port or target the transport refuses to send
  kNameNotResolved,    // the host name (or the proxy's) does not resolve
  kCannotConnect,      // refused or unreachable
  kTimeout,            // connecting, sending, the answer's head or the next piece of the body took longer than its
                       // timeout
  kCertificate,        // the server's certificate failed verification (chain, name, dates, revocation)
  kTls,                // the TLS handshake failed for another reason
  kConnectionLost,     // the connection was reset or closed before the answer was complete
  kProtocol,           // the answer is not HTTP/1.x, or not one the transport takes (JudgeAnswerHead)
  kProxy,              // the proxy refused the tunnel or the SOCKS request
  kTooLarge,           // more bytes than the caller allows or can hold
  kDeadline,           // the request's deadline passed
  kUnsupportedScheme,  // the URL names a scheme other than http and https (http/: nothing was sent)
  kInvalidUrl,         // the URL has no host, a bad port, user information or a host that cannot be sent
  kOther,
};

// A short English name of the error ("none", "timeout", ...), for messages and test output. Never null.
const char* HttpErrorName(HttpError error) noexcept;

struct HttpSession;     // the internet handle: user agent, proxy list, timeouts
struct HttpConnection;  // a server: host and port
struct HttpRequest;     // one exchange

struct HttpRequestFlags {
  bool secure = false;     // TLS (INTERNET_FLAG_SECURE); otherwise plain HTTP
  bool noCookies = false;  // neither send nor store cookies of the process-wide store
};

// The timeouts of every request of a session, in milliseconds (see the top of this file for what each one bounds).
// The defaults are the values Windows documents as WinINet's own.
struct HttpTimeouts {
  uint32_t connectMs = 60000;
  uint32_t sendMs = 30000;
  uint32_t receiveMs = 30000;
};

// When a waiting call must have returned: a value of TickCountMs (platform/tick.h), at most 2^31 - 1 ms ahead.
using HttpDeadline = uint32_t;

// What the final answer's head says about its body. Meaningful after HttpSend returned kNone.
struct HttpAnswer {
  int32_t status = 0;        // 200..599
  bool hasBody = true;       // false for HEAD, 204 and 304
  bool chunked = false;      // Transfer-Encoding: chunked
  bool lengthKnown = false;  // the body's length is known (Content-Length, or no body)
  uint64_t length = 0;       // that length
};

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// Opens a session. `agent` is the user agent (sent as the User-Agent line); an empty `proxyList` means a direct
// connection. Null when the session cannot be made (memory, or the system refuses). Close with HttpClose.
HttpSession* HttpOpenSession(std::string_view agent, std::string_view proxyList,
                             const HttpTimeouts& timeouts = {}) noexcept;

// Names the server of later requests. Touches no network. Null when the host is empty or on allocation failure.
HttpConnection* HttpConnect(HttpSession* session, std::string_view host, uint16_t port) noexcept;

// Prepares one request: `verb` ("GET", "POST", ...) and `target` (path and query, as the request line carries it).
// Touches no network. Null on an empty verb or allocation failure.
HttpRequest* HttpOpenRequest(HttpConnection* connection, std::string_view verb, std::string_view target,
                             HttpRequestFlags flags) noexcept;

// Sends the request and waits until the final (non-1xx) answer's head has arrived and was judged. `headers` holds
// the caller's header lines separated by CR LF; `body` (n bytes, null for none) stays valid until the request is
// closed. A GET carries no body. kNone once the answer is taken; kInvalidArgument for a host that IsPlainHost
// refuses (nothing is sent). Returns by `deadline`.
HttpError HttpSend(HttpRequest* request, std::string_view headers, const void* body, std::size_t n,
                   HttpDeadline deadline) noexcept;

// What the answer's head says about its body (all zero before a successful HttpSend).
HttpAnswer HttpAnswerOf(HttpRequest* request) noexcept;

// Reads the next bytes of the answer's body (at most `capacity`, at least one unless the body is over) into
// `buffer`; *got is 0 at the end of the body. Returns by `deadline`. A body cut short by the peer gives
// kConnectionLost after the bytes that did arrive; every later call gives the same error.
HttpError HttpRead(HttpRequest* request, void* buffer, std::size_t capacity, std::size_t* got,
                   HttpDeadline deadline) noexcept;

// The answer's status line and header lines, each ended by CR LF, then one more CR LF (HTTP_QUERY_RAW_HEADERS_CRLF).
// The empty Text when no answer was taken or on allocation failure. The caller owns the result.
Text HttpRawHeaders(HttpRequest* request) noexcept;

// Closes a handle and frees it; null is ignored. Close a request before its connection and a connection before its
// session. Never waits for the network.
void HttpClose(HttpRequest* request) noexcept;
void HttpClose(HttpConnection* connection) noexcept;
void HttpClose(HttpSession* session) noexcept;

// Prepares a large block that a body will be read into, front to back (Linux: asks for huge pages, which makes filling
// it several times cheaper; Windows: nothing). Only a hint: the block and its content are unchanged.
void HttpPrepareBodyBlock(void* block, std::size_t n) noexcept;

// Trusts one more certificate authority for the server certificates of every later request in this process, in
// addition to the system's. `pemPath` names a PEM file (code page 936 path). False when the file cannot be read or
// holds no certificate.
// Windows: the certificate is added to the current user's root store (it stays there; a desktop Windows asks the user
// to confirm). Linux: the certificates are kept in memory and given to libcurl with every later TLS request, next to
// the system's certificate folder.
// Thread-safe; call it before the requests that need it.
bool HttpTrustCertificateAuthority(std::string_view pemPath) noexcept;

}  // namespace xt::platform
