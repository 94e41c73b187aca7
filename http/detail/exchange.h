// One WebRequest's exchange with the transport across its redirect hops (not part of the library's interface):
// the handles, what the current hop sends, and the redirect loop.
#pragma once

#include <cstdint>
#include <string>

#include "http/url.h"
#include "platform/bytes.h"
#include "platform/http_transport.h"

namespace xt::http::detail {

// The handles of one request, closed in the order request, connection, session.
struct Handles {
  platform::HttpSession* session = nullptr;
  platform::HttpConnection* connection = nullptr;
  platform::HttpRequest* request = nullptr;

  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  void CloseRequest() noexcept;
  void CloseConnection() noexcept;
  ~Handles();
};

struct Exchange {
  Handles handles;
  ParsedUrl url;                 // the current hop's URL
  std::string verb;
  std::string headers;           // the caller's lines, completed; without Cookie lines once another origin is asked
  const Bytes* body = nullptr;   // the request body, null for none
  bool jarGiven = false;         // the process-wide cookie store is off
  platform::HttpDeadline deadline = 0;
  int32_t redirects = 0;

  // Opens the connection (when `url` names another server than the one open) and the request of the current hop.
  // False when either cannot be opened.
  bool OpenHop(bool sameServer) noexcept;
  // Sends the current hop.
  platform::HttpError Send() noexcept;
};

// Follows redirects (301, 302, 303, 307, 308 with a Location) from the answer the exchange holds, at most
// kMaxRedirects: 301 and 302 turn every verb but GET and HEAD into a GET without body, 303 every verb but HEAD;
// 307 and 308 keep the verb and the body. A Location that names another scheme, or a URL ParseUrl refuses, is not
// followed: that redirect is the answer. When a hop leaves the scheme, host and port of the one before, its Cookie
// lines are dropped. Returns the last send's error.
platform::HttpError FollowRedirects(Exchange& exchange) noexcept;

}  // namespace xt::http::detail
