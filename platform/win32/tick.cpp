/*
 * Reads the system's millisecond uptime, which wraps to zero after about 49.7 days.
 */
#include "platform/tick.h"

#include <windows.h>

namespace xt::platform {

uint32_t TickCountMs() noexcept { return ::GetTickCount(); }

}  // namespace xt::platform
