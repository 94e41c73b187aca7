// The HTTP transport: one HTTP/1.1 exchange at a time over a session, a connection and a request, the shape of the
// WinINet calls (InternetOpen, InternetConnect, HttpOpenRequest, HttpSendRequest, InternetReadFile, HttpQueryInfo).
//
// The transport only moves bytes. It never follows a redirect and never interprets a status code; the request line's
// target, the header text and the body are sent as given, and the final bytes of the answer are handed back as they
// come. Everything that is text work (default headers, cookie jars, URL pieces, redirects) lives in http/.
//
// Windows: WinINet, the A calls (they pass code page 936 bytes through unchanged), INTERNET_FLAG_NO_AUTO_REDIRECT on
// every request, WinINet's own default timeouts and its own process-wide cookie store.
// Linux: libcurl, made to behave as WinINet does:
//   - the request is "VERB target HTTP/1.1", then Host, Content-Length (every verb but GET, 0 without a body),
//     User-Agent, the caller's header lines, then the stored cookies as one Cookie line; nothing of libcurl's own
//     (no Accept, Expect, Content-Type, Proxy-Connection). A caller's line whose name is already present (ASCII case
//     folded) replaces it: the old line goes, the new one is appended. Empty lines and lines without ":" are dropped;
//     every line is sent as "name: value" with the value trimmed (an empty value goes out as "name:").
//   - only http and https; the connection goes exactly to the host and port given (never to a host in the target);
//     the server certificate and its name are verified; no environment proxy is ever obeyed.
//   - timeouts as Windows' WinINet reports its defaults: connect 60 000 ms, send 30 000 ms and receive 30 000 ms
//     (the last two are the longest a send or a receive may go without progress).
//   - a process-wide cookie store in memory (domain, Secure, Expires and Max-Age by RFC 6265; paths as WinINet
//     matches them), filled from every response and sent with every request that does not ask for noCookies.
//   - the proxy list has WinINet's form: entries "host:port" (every scheme), "http=host:port", "https=host:port" or
//     "SOCKS=host:port", separated by spaces or ";". A scheme's own entry wins, then a plain entry, then SOCKS
//     (version 4, names resolved locally, as WinINet speaks it). https goes through an HTTP proxy with CONNECT.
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
  kNoMemory,         // an allocation failed
  kInvalidArgument,  // a host, port or target the transport refuses to send
  kNameNotResolved,  // the host name (or the proxy's) does not resolve
  kCannotConnect,    // refused or unreachable
  kTimeout,          // connect, send or receive took longer than its timeout
  kCertificate,      // the server's certificate failed verification (chain, name, dates, revocation)
  kTls,              // the TLS handshake failed for another reason
  kConnectionLost,   // the connection was reset or closed before the answer was complete
  kProtocol,         // the answer is not HTTP
  kProxy,            // the proxy refused the tunnel or the SOCKS request
  kTooLarge,         // more bytes than the caller can hold
  kOther,
};

// A short English name of the error ("none", "timeout", ...), for messages and test output. Never null.
const char* HttpErrorName(HttpError error) noexcept;

struct HttpSession;     // the internet handle: user agent and proxy list
struct HttpConnection;  // a server: host and port
struct HttpRequest;     // one exchange

struct HttpRequestFlags {
  bool secure = false;     // TLS (INTERNET_FLAG_SECURE); otherwise plain HTTP
  bool noCookies = false;  // neither send nor store cookies of the process-wide store (INTERNET_FLAG_NO_COOKIES)
};

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// Opens a session. `agent` is the user agent (sent as the User-Agent line); an empty `proxyList` means a direct
// connection. Null when the session cannot be made (libcurl: only when memory runs out). Close with HttpClose.
HttpSession* HttpOpenSession(std::string_view agent, std::string_view proxyList) noexcept;

// Names the server of later requests. Touches no network. Null when the host is empty or on allocation failure.
HttpConnection* HttpConnect(HttpSession* session, std::string_view host, uint16_t port) noexcept;

// Prepares one request: `verb` ("GET", "POST", ...) and `target` (path, query and anything after, as the request
// line carries it; spaces, control bytes and bytes above 0x7E go out percent-encoded). Touches no network. Null on
// an empty verb or allocation failure.
HttpRequest* HttpOpenRequest(HttpConnection* connection, std::string_view verb, std::string_view target,
                             HttpRequestFlags flags) noexcept;

// Sends the request and waits until the answer's headers have arrived. `headers` holds the caller's header lines
// separated by CR LF; `body` (n bytes, null for none) stays valid until the request is closed. A GET carries no
// body. kNone once the final (non-1xx) answer's headers are in.
HttpError HttpSend(HttpRequest* request, std::string_view headers, const void* body, std::size_t n) noexcept;

// Reads the next bytes of the answer's body (at most `capacity`) into `buffer`; *got is 0 at the end of the body.
// A body cut short by the peer gives kConnectionLost after the bytes that did arrive.
HttpError HttpRead(HttpRequest* request, void* buffer, std::size_t capacity, std::size_t* got) noexcept;

// The answer's status line and header lines, each ended by CR LF, then one more CR LF (HTTP_QUERY_RAW_HEADERS_CRLF).
// The empty Text when no answer arrived or on allocation failure. The caller owns the result.
Text HttpRawHeaders(HttpRequest* request) noexcept;

// Closes a handle and frees it; null is ignored. Close a request before its connection and a connection before its
// session.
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
