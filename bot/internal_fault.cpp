/*
 * Passes a fault to one process-wide handler, if set, then ends the process.
 */
#include "bot/internal_fault.h"

#include <atomic>

#include "platform/message_box.h"

namespace xt::bot {

namespace {
std::atomic<InternalFaultHandler> gHandler{nullptr};
}  // namespace

void SetInternalFaultHandler(InternalFaultHandler handler) noexcept { gHandler.store(handler, std::memory_order_release); }

void ReportInternalFault(int32_t errorCode, std::string_view errorText) noexcept {
  // One load, so that the null test and the call see the same pointer.
  InternalFaultHandler handler = gHandler.load(std::memory_order_acquire);
  if (handler != nullptr) handler(errorCode, errorText);
  platform::EndProcess(-1);
}

}  // namespace xt::bot
