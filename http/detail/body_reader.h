// The body read of WebRequest (not part of the library's interface): the answer's body into one host block that
// grows as bytes arrive and becomes the result without a copy, within the request's deadline and maximum size.
#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/http_transport.h"

namespace xt::http::detail {

struct BodyLimits {
  platform::HttpDeadline deadline = 0;
  std::size_t maxBytes = 0;  // at most Bytes::kMaxLength
};

struct BodyResult {
  Bytes body;                                        // the bytes that arrived, as far as they came
  bool complete = false;                             // read to its end, nothing missing, within the limits
  platform::HttpError error = platform::HttpError::kNone;  // why not, when not
};

// Reads the body of an answer that HttpSend took. A body announced longer than maxBytes is not read at all
// (kTooLarge, empty); one that turns out longer stops at maxBytes (kTooLarge, the first maxBytes bytes). The block
// is presized to the announced length up to kPresizeLimit (never more is reserved on the say-so of a server) and
// is never zero-filled; past that it grows as bytes arrive.
BodyResult ReadBody(platform::HttpRequest* request, const BodyLimits& limits) noexcept;

// The most bytes reserved in advance for an announced length: 64 MiB, 16 MiB in a 32-bit build (its address space
// is shared with the host).
inline constexpr std::size_t kPresizeLimit = sizeof(void*) >= 8 ? std::size_t{64} << 20 : std::size_t{16} << 20;

}  // namespace xt::http::detail
