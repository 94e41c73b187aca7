// WebRequest: one HTTP or HTTPS request with default headers, an optional HTTP or SOCKS proxy and a cookie jar held as
// text, returning the response body.
//
// On Windows it runs on WinINet, on Linux on libcurl made to behave as WinINet does (platform/http_transport.h):
// the same request lines go out and the same results come back. Redirects (301, 302, 303, 307, 308) are followed here,
// once for both: 301 and 302 turn every verb but GET and HEAD into a GET without body, 303 every verb but HEAD; 307
// and 308 keep the verb and the body; at most kMaxRedirects are followed, then the last redirect is the answer. A
// Location naming another scheme, or a URL that ParseUrl refuses, is not followed either. When a redirect leaves the
// scheme, host and port of the request before it, no Cookie line goes with it.
//
// Every request is bounded: by its connect, send and receive timeouts, by a deadline for the whole of it (redirects
// and body included) and by a largest body (see WebRequestOptions; docs/http.md tells what each one bounds).
//
// Threads: calls on different threads are independent. The process-wide cookie store (used when `cookies` is not
// given) is shared and thread-safe. A call blocks until the response has been read, its deadline at the latest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/bytes.h"
#include "platform/http_transport.h"
#include "platform/text.h"

namespace xt::http {

// ---------------------------------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------------------------------
inline constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
inline constexpr std::string_view kProtocolVersion = "HTTP/1.1";
inline constexpr int32_t kMaxRedirects = 30;

// The bounds a request has unless its options say otherwise. The three timeouts are the values Windows documents
// as WinINet's defaults; the deadline and the largest body are the SDK's own, large enough for any ordinary download
// and small enough for a 32-bit host (a body is held whole, and its block may need to grow once more).
inline constexpr uint32_t kDefaultConnectTimeoutMs = 60000;
inline constexpr uint32_t kDefaultSendTimeoutMs = 30000;
inline constexpr uint32_t kDefaultReceiveTimeoutMs = 30000;
inline constexpr uint32_t kDefaultDeadlineMs = 300000;
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{128} << 20;

// ---------------------------------------------------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------------------------------------------------

// What happened, beyond the body. Filled whether or not the request succeeded; nothing about the request depends on
// whether it is asked for.
struct WebRequestOutcome {
  bool opened = false;     // the URL was taken and the session, connection and request opened (else nothing was
                           // touched: no output changed, nothing was sent)
  bool responded = false;  // a final answer's head arrived and was taken (a valid HTTP/1.x answer)
  int32_t status = 0;      // that answer's status code, 0 when none
  int32_t redirects = 0;   // redirects followed
  bool complete = false;   // the body was read to its end: not cut short, not too large, within the deadline
  platform::HttpError error = platform::HttpError::kNone;  // the failure, when there was one: kUnsupportedScheme and
                           // kInvalidUrl for a URL refused before any connection; kTimeout, kDeadline and kTooLarge
                           // when a bound ended the request; the transport's errors otherwise
};

// The optional parameters, in their order. A std::optional that holds no value, or a null pointer, is a parameter
// that was not given and takes its default. In/out and out parameters are the caller's variables, given by pointer;
// WebRequest replaces their content. Designated initialisers read well: WebRequest(url, {.method = 1, ...}).
struct WebRequestOptions {
  std::optional<int32_t> method{};                 // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE,
                                                 // 7 CONNECT; other values and not given: GET
  std::optional<std::string_view> bodyText{};      // the body as text, used when bodyBytes is empty
  Text* cookies = nullptr;                       // in/out: the jar to send. Given (not null), even when empty, it
                                                 // turns the process-wide cookie store off for this call
  Text* returnedCookies = nullptr;               // out: the cookies the response set (merged, see mergeCookies)
  std::optional<std::string_view> extraHeaders{};  // request header lines separated by CR LF
  Text* returnedHeaders = nullptr;               // out: the final response's raw headers, CR LF lines and a blank one
  std::optional<bool> noRedirect{};                // default false
  Bytes* bodyBytes = nullptr;                    // in/out: the body as bytes
  std::optional<std::string_view> proxy{};         // "host:port"; empty or not given: a direct connection
  std::optional<bool> mergeCookies{};              // default true: merge the returned cookies into a given jar
  std::optional<bool> completeHeaders{};           // default true: add Accept, Referer, Accept-Language (and
                                                 // Content-Type for a POST) when missing
  std::optional<bool> normaliseHeaderNames{};      // default true: rewrite extraHeaders with NormaliseHeaderNames
  std::optional<bool> socksProxy{};                // default false: `proxy` is a SOCKS proxy
  // The bounds (milliseconds; a timeout of 0 counts as 1 ms). connectTimeoutMs: connecting (TCP, a proxy's tunnel,
  // TLS); sendTimeoutMs: sending the request without progress; receiveTimeoutMs: the answer's head after the request
  // went out, then each next piece of the body; deadlineMs: the whole request, redirects and body included, at most
  // 2^31 - 1 (0 ends it at once). maxBodyBytes: the largest body taken; a longer one ends with kTooLarge.
  std::optional<uint32_t> connectTimeoutMs{};      // default kDefaultConnectTimeoutMs
  std::optional<uint32_t> sendTimeoutMs{};         // default kDefaultSendTimeoutMs
  std::optional<uint32_t> receiveTimeoutMs{};      // default kDefaultReceiveTimeoutMs
  std::optional<uint32_t> deadlineMs{};            // default kDefaultDeadlineMs
  std::optional<std::size_t> maxBodyBytes{};       // default kDefaultMaxBodyBytes
  WebRequestOutcome* outcome = nullptr;          // out: what happened
};

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// Performs the request and returns the response body, a new Bytes owned by the caller: the body of whatever
// response the request ends with (no status code is judged), possibly empty.
//
// A URL with a scheme other than http and https (kUnsupportedScheme) or one that ParseUrl refuses (kInvalidUrl: no
// host, a bad port, user information) is refused before anything is sent; so is a request whose session, connection
// or request cannot be opened. The result is then the empty Bytes and no output is touched. A failed send
// (refused, unresolved, timed out, a certificate that fails, an answer that is not HTTP) or read gives the bytes
// read so far (possibly none) and still replaces returnedHeaders (the empty Text when no answer was taken),
// returnedCookies and, with a jar given, cookies; `outcome` tells such failures apart. A body that stops early — a
// read error, fewer bytes than its Content-Length, a chunked body without its last chunk, more than maxBodyBytes,
// the deadline, memory running out — is returned as far as it came, with outcome.complete false; a body announced
// longer than maxBodyBytes is not read at all.
//
// A method other than GET sends bodyBytes (replaced first by bodyText's bytes when empty) with a Content-Length,
// even when empty; HEAD sends Content-Length: 0 and never a body.
Bytes WebRequest(std::string_view url, const WebRequestOptions& options = {}) noexcept;

// Trusts one more certificate authority (a PEM file, code page 936 path) for the server certificates of every later
// request, next to the system's; see platform::HttpTrustCertificateAuthority for where it is kept. No check is
// switched off: a certificate that fails verification still fails the request. Thread-safe.
bool TrustCertificateAuthority(std::string_view pemPath) noexcept;

}  // namespace xt::http
