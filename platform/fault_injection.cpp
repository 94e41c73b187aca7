/*
 * Counts allocations and fails a chosen one through four shared atomics. While the seam is active
 * each allocator check lands in ShouldFailAllocationSlow, which counts the call and moves the
 * countdown one step towards zero.
 */
#include "platform/fault_injection.h"

namespace xt::platform {

namespace detail {
std::atomic<bool> gSeamActive{false};
std::atomic<int64_t> gAllocationCountdown{0};
std::atomic<int64_t> gAllocationsSeen{0};
std::atomic<bool> gAllocationFailureFired{false};

bool ShouldFailAllocationSlow() noexcept {
  gAllocationsSeen.fetch_add(1, std::memory_order_relaxed);
  int64_t left = gAllocationCountdown.load(std::memory_order_relaxed);
  while (left > 0) {
    // A compare-exchange, not a plain decrement, so that racing threads never push the countdown below zero.
    if (gAllocationCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      // Only the thread that takes the countdown from 1 to 0 reports the failure. Armed with 3,
      // the calls see 3, 2 and 1, and the third one fails.
      if (left != 1) return false;
      gAllocationFailureFired.store(true, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}
}  // namespace detail

void ArmAllocationFailure(int64_t n) noexcept {
  detail::gAllocationFailureFired.store(false);
  detail::gAllocationsSeen.store(0);
  detail::gAllocationCountdown.store(n > 0 ? n : 0);
  detail::gSeamActive.store(true);
}

void StartCountingAllocations() noexcept {
  detail::gAllocationFailureFired.store(false);
  detail::gAllocationsSeen.store(0);
  detail::gAllocationCountdown.store(0);
  detail::gSeamActive.store(true);
}

void DisarmAllocationFailure() noexcept {
  // The counter and the fired flag are kept, so they can still be read after disarming.
  detail::gSeamActive.store(false);
  detail::gAllocationCountdown.store(0);
}

bool AllocationFailureFired() noexcept { return detail::gAllocationFailureFired.load(); }

int64_t AllocationsSeen() noexcept { return detail::gAllocationsSeen.load(); }

}  // namespace xt::platform
