/*
 * Connects the host's calls to the one EventHandler installed, held in a process-wide atomic
 * pointer. The event table expands into one function per row, and a row with a record copies that
 * record before the handler sees it. The pointer is checked first, so without a handler nothing is
 * copied.
 */
#include "kit/callbacks.h"

#include <atomic>
#include <type_traits>

#include "kit/event_records.h"

namespace xt::kit {

namespace {
std::atomic<EventHandler*> gHandler{nullptr};
}  // namespace

// The release store pairs with the acquire load below: a callback thread that sees the pointer
// also sees what was written to the handler before it was installed.
void SetEventHandler(EventHandler* handler) noexcept { gHandler.store(handler, std::memory_order_release); }

EventHandler* InstalledEventHandler() noexcept { return gHandler.load(std::memory_order_acquire); }

namespace callbacks {

// Each callback has its contract type (a noexcept function converts to the plain pointer type).
#define XT_KIT_DEFINE_RECORD_CALLBACK(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  static_assert(std::is_convertible_v<decltype(&On##Name), Xt##Name##Callback>);                      \
  int32_t XT_HOST_CALL On##Name(const Record* event) noexcept {                                       \
    EventHandler* handler = InstalledEventHandler();                                                  \
    if (handler == nullptr) return 0;                                                                 \
    EventCopy<Record> copy(event);                                                                    \
    if (!copy.ok()) return 0;                                                                         \
    return handler->On##Name(Name(*copy));                                                            \
  }
// The pointer is loaded once into a local, so the null check and the call agree even if
// SetEventHandler runs in between.
#define XT_KIT_DEFINE_PLAIN_CALLBACK(Name, name, Registration, key)                   \
  static_assert(std::is_convertible_v<decltype(&On##Name), Xt##Name##Callback>);     \
  int32_t XT_HOST_CALL On##Name() noexcept {                                         \
    EventHandler* handler = InstalledEventHandler();                                 \
    return handler != nullptr ? handler->On##Name() : 0;                             \
  }
XT_EVENT_TABLE(XT_KIT_DEFINE_RECORD_CALLBACK, XT_KIT_DEFINE_PLAIN_CALLBACK)

}  // namespace callbacks

}  // namespace xt::kit
