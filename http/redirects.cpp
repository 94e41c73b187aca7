/*
 * Carries a request across redirects by rewriting the Exchange in place and sending it again. The
 * first hop must already be opened and sent, because the loop starts by reading the status of the
 * request held in the handles. Whatever request is open when the loop stops without an error holds
 * the answer that counts.
 */
#include "http/detail/exchange.h"

#include <new>

#include "http/detail/request_headers.h"
#include "http/web_request.h"
#include "platform/http_answer.h"

namespace xt::http::detail {

namespace {

using platform::HttpError;

bool IsRedirect(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Nulling the handle lets CloseConnection and the destructor call this again; HttpClose therefore
// has to accept null.
void Handles::CloseRequest() noexcept {
  platform::HttpClose(request);
  request = nullptr;
}

void Handles::CloseConnection() noexcept {
  CloseRequest();
  platform::HttpClose(connection);
  connection = nullptr;
}

Handles::~Handles() {
  CloseConnection();
  platform::HttpClose(session);
}

bool Exchange::OpenHop(bool sameServer) noexcept {
  handles.CloseRequest();
  // A scheme change on the same host and port keeps the connection, since `url.secure` is passed
  // with the request.
  if (!sameServer || handles.connection == nullptr) {
    handles.CloseConnection();
    handles.connection = platform::HttpConnect(handles.session, url.host, url.port);
    if (handles.connection == nullptr) return false;
  }
  handles.request = platform::HttpOpenRequest(handles.connection, verb, url.target, {url.secure, jarGiven});
  return handles.request != nullptr;
}

HttpError Exchange::Send() noexcept {
  return platform::HttpSend(handles.request, headers, body != nullptr ? body->data() : nullptr,
                            body != nullptr ? body->size() : 0, deadline);
}

HttpError FollowRedirects(Exchange& exchange) noexcept {
  try {
    HttpError error = HttpError::kNone;
    while (error == HttpError::kNone && exchange.redirects < kMaxRedirects) {
      int32_t status = platform::HttpAnswerOf(exchange.handles.request).status;
      if (!IsRedirect(status)) break;
      Text raw = platform::HttpRawHeaders(exchange.handles.request);
      std::string_view location = platform::HttpHeaderValue(raw.view(), "Location");
      if (location.empty()) break;
      Text next = ResolveUrlReference(UrlText(exchange.url), location);
      ParsedUrl nextUrl;
      // Up to here this round has changed nothing in the exchange, so breaking out leaves the
      // redirect's own answer open for the caller.
      if (next.empty() || ParseUrl(next.view(), &nextUrl) != HttpError::kNone) break;

      if (status == 303 || status == 301 || status == 302) {
        bool keepsVerb = exchange.verb == "HEAD" || (status != 303 && exchange.verb == "GET");
        if (!keepsVerb) exchange.verb = "GET";
        // The body goes even where the verb stays, as for a GET answered with 302.
        exchange.body = nullptr;
      }
      bool sameServer = nextUrl.host == exchange.url.host && nextUrl.port == exchange.url.port;
      // Must run before `url` is replaced, as it compares the two hops. Dropped lines stay
      // dropped, even if a later hop returns to the first origin.
      if (!sameServer || nextUrl.secure != exchange.url.secure) exchange.headers = WithoutCookieLines(exchange.headers);
      exchange.url = std::move(nextUrl);
      ++exchange.redirects;
      if (!exchange.OpenHop(sameServer)) return HttpError::kOther;
      error = exchange.Send();
    }
    return error;
  } catch (const std::bad_alloc&) {
    return HttpError::kNoMemory;
  }
}

}  // namespace xt::http::detail
