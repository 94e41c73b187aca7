// A millisecond tick: GetTickCount on Windows, the monotonic clock on Linux. Wraps after 2^32 ms. Thread-safe.
#pragma once

#include <cstdint>

namespace xt::platform {

uint32_t TickCountMs() noexcept;

}  // namespace xt::platform
