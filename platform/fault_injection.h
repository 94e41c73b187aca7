// Allocation-failure injection: a test seam that makes the n-th allocation from now fail.
//
// Every allocator of the project (the private heaps and the host-block allocator behind Text, Bytes and arrays)
// asks ShouldFailAllocation() before it allocates. Production code never arms the seam; while it is idle the check
// is one relaxed atomic load. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

namespace xt::platform {

namespace detail {
extern std::atomic<bool> gSeamActive;                // counting or armed
extern std::atomic<int64_t> gAllocationCountdown;    // allocations left until the failing one, 0 when not armed
extern std::atomic<int64_t> gAllocationsSeen;        // allocations since counting started
extern std::atomic<bool> gAllocationFailureFired;    // the armed failure has happened
bool ShouldFailAllocationSlow() noexcept;
}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// Starts counting allocations and makes the n-th allocation from now (n >= 1) fail; the ones after it succeed.
void ArmAllocationFailure(int64_t n) noexcept;
// Starts counting allocations without failing any.
void StartCountingAllocations() noexcept;
// Stops counting and disarms: every allocation succeeds and costs one atomic load again.
void DisarmAllocationFailure() noexcept;
// True when the armed failure has happened since ArmAllocationFailure.
bool AllocationFailureFired() noexcept;
// Allocations counted since ArmAllocationFailure or StartCountingAllocations.
int64_t AllocationsSeen() noexcept;

// Called by allocators: true when this allocation must fail.
inline bool ShouldFailAllocation() noexcept {
  if (!detail::gSeamActive.load(std::memory_order_relaxed)) return false;
  return detail::ShouldFailAllocationSlow();
}

}  // namespace xt::platform
