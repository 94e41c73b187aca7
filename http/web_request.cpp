/*
 * Runs one request from URL to body. WebRequest resets the outcome and turns memory exhaustion
 * into an error, while Run does the work on a detail::Exchange that carries the URL, headers,
 * deadline, body and handles through sending, redirects and reading. The outcome is filled as each
 * stage passes, so after a failure it shows how far the request came. Output variables are written
 * at the end, once the connection has been closed.
 */
#include "http/web_request.h"

#include <new>
#include <string>

#include "http/cookies.h"
#include "http/detail/body_reader.h"
#include "http/detail/exchange.h"
#include "http/detail/request_headers.h"
#include "http/url.h"
#include "platform/tick.h"

namespace xt::http {

namespace {

using platform::HttpError;

// Indexed by the method number, so the order is part of the interface; kGet, kHead and the 0 to 7
// range check in Run depend on it.
constexpr std::string_view kVerbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int32_t kGet = 0;
constexpr int32_t kHead = 2;

uint32_t AtLeastOne(uint32_t ms) { return ms == 0 ? 1 : ms; }

// The proxy list in WinINet's form for the session.
std::string ProxyList(const WebRequestOptions& options, bool secure) {
  std::string_view proxy = options.proxy.value_or(std::string_view());
  if (proxy.empty()) return {};
  if (options.socksProxy.value_or(false)) return "SOCKS=" + std::string(proxy);
  // In WinINet's list a bare "host:port" serves every protocol, while the "http=" prefix limits
  // the entry to plain http.
  if (secure) return std::string(proxy);
  return "http=" + std::string(proxy);
}

// The request: the URL read once, the first hop, the redirect loop, the body, then the outputs.
Bytes Run(std::string_view url, const WebRequestOptions& options, WebRequestOutcome& outcome) {
  detail::Exchange exchange;
  HttpError parsed = ParseUrl(url, &exchange.url);
  if (parsed != HttpError::kNone) {
    outcome.error = parsed;
    return Bytes();
  }
  const uint32_t deadlineMs = options.deadlineMs.value_or(kDefaultDeadlineMs);
  // A single end point in ticks, set before the session opens, so that all stages draw on the same
  // time. Longer values are held to 2^31 - 1 ms: 3000000000 becomes 2147483647.
  exchange.deadline = platform::TickCountMs() + (deadlineMs > 0x7FFFFFFF ? 0x7FFFFFFFu : deadlineMs);

  int32_t method = options.method.value_or(kGet);
  if (method < 0 || method > 7) method = kGet;
  exchange.verb = std::string(kVerbs[method]);
  exchange.jarGiven = options.cookies != nullptr;
  exchange.headers = detail::RequestHeaderText(options.extraHeaders.value_or(std::string_view()),
                                               options.normaliseHeaderNames.value_or(true),
                                               options.completeHeaders.value_or(true), method, url, options.cookies);

  platform::HttpTimeouts timeouts;
  timeouts.connectMs = AtLeastOne(options.connectTimeoutMs.value_or(kDefaultConnectTimeoutMs));
  timeouts.sendMs = AtLeastOne(options.sendTimeoutMs.value_or(kDefaultSendTimeoutMs));
  timeouts.receiveMs = AtLeastOne(options.receiveTimeoutMs.value_or(kDefaultReceiveTimeoutMs));
  exchange.handles.session = platform::HttpOpenSession(detail::UserAgentOf(exchange.headers),
                                                       ProxyList(options, exchange.url.secure), timeouts);
  // The outputs are still untouched here and outcome.error stays kNone, so a false outcome.opened
  // is what reports this failure.
  if (exchange.handles.session == nullptr || !exchange.OpenHop(false)) return Bytes();
  outcome.opened = true;

  // The body: none for GET; otherwise bodyBytes, replaced first by bodyText's bytes when empty. HEAD sends none.
  Bytes localBody;
  if (method != kGet) {
    // The exchange keeps only a pointer to the body, so localBody is declared outside this block
    // to outlive the send and the redirects. A given bodyBytes that is empty is filled from
    // bodyText even for HEAD, which then just does not attach it.
    Bytes& bodyVariable = options.bodyBytes != nullptr ? *options.bodyBytes : localBody;
    if (bodyVariable.empty()) bodyVariable = Bytes(options.bodyText.value_or(std::string_view()));
    if (method != kHead) exchange.body = &bodyVariable;
  }

  HttpError error = exchange.Send();
  if (error == HttpError::kNone && !options.noRedirect.value_or(false)) error = detail::FollowRedirects(exchange);
  outcome.redirects = exchange.redirects;
  outcome.error = error;

  detail::BodyResult received;
  if (error == HttpError::kNone) {
    // Set before the body is read, so a read that fails still counts as an answer, with its
    // status.
    outcome.responded = true;
    outcome.status = platform::HttpAnswerOf(exchange.handles.request).status;
    std::size_t maxBytes = options.maxBodyBytes.value_or(kDefaultMaxBodyBytes);
    received = detail::ReadBody(exchange.handles.request, {exchange.deadline, maxBytes});
    outcome.complete = received.complete;
    outcome.error = received.error;
  }

  // The final answer's raw headers (the empty Text when none was taken); then the handles are closed.
  Text rawHeaders =
      exchange.handles.request != nullptr ? platform::HttpRawHeaders(exchange.handles.request) : Text();
  exchange.handles.CloseConnection();

  // The returned cookies, merged into a given jar.
  Text returned = ParseSetCookies(rawHeaders.view());
  if (exchange.jarGiven && options.mergeCookies.value_or(true)) {
    // From here on the value handed to returnedCookies is the merged result, not just the cookies
    // of this answer.
    returned = MergeCookies(*options.cookies, returned.view());
  }
  // Moved out only now, because ParseSetCookies above reads a view into rawHeaders.
  if (options.returnedHeaders != nullptr) *options.returnedHeaders = std::move(rawHeaders);
  if (options.returnedCookies != nullptr) *options.returnedCookies = std::move(returned);
  // A member is not moved implicitly on return; without std::move the whole body would be copied.
  return std::move(received.body);
}

}  // namespace

Bytes WebRequest(std::string_view url, const WebRequestOptions& options) noexcept {
  WebRequestOutcome local;
  WebRequestOutcome& outcome = options.outcome != nullptr ? *options.outcome : local;
  outcome = WebRequestOutcome();
  try {
    return Run(url, options, outcome);
  } catch (const std::bad_alloc&) {
    // Could already be true if memory ran out after the body was read; the other fields keep the
    // progress made.
    outcome.complete = false;
    outcome.error = HttpError::kNoMemory;
    return Bytes();
  }
}

bool TrustCertificateAuthority(std::string_view pemPath) noexcept {
  return platform::HttpTrustCertificateAuthority(pemPath);
}

}  // namespace xt::http
