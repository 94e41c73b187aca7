/*
 * Maps an error code to a string literal, so the call allocates nothing and the caller may keep
 * the pointer but must not free it.
 */
#include "platform/http_transport.h"

namespace xt::platform {

const char* HttpErrorName(HttpError error) noexcept {
  switch (error) {
    case HttpError::kNone: return "none";
    case HttpError::kNoMemory: return "no memory";
    case HttpError::kInvalidArgument: return "invalid argument";
    case HttpError::kNameNotResolved: return "name not resolved";
    case HttpError::kCannotConnect: return "cannot connect";
    case HttpError::kTimeout: return "timeout";
    case HttpError::kCertificate: return "certificate";
    case HttpError::kTls: return "tls";
    case HttpError::kConnectionLost: return "connection lost";
    case HttpError::kProtocol: return "protocol";
    case HttpError::kProxy: return "proxy";
    case HttpError::kTooLarge: return "too large";
    case HttpError::kDeadline: return "deadline";
    case HttpError::kUnsupportedScheme: return "unsupported scheme";
    case HttpError::kInvalidUrl: return "invalid url";
    case HttpError::kOther: return "other";
  }
  // Reached only by a value outside the enumerators, such as one cast from 200; with no default
  // label, compilers can warn about a missing case.
  return "other";
}

}  // namespace xt::platform
