#include "platform/recursive_lock.h"

#include <windows.h>

#include <new>

namespace xt::platform {

static_assert(sizeof(CRITICAL_SECTION) <= RecursiveLock::kStorageBytes, "the critical section fits its storage");

namespace {
CRITICAL_SECTION* SectionOf(unsigned char* storage) noexcept {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

RecursiveLock::RecursiveLock() noexcept {
  // Cannot fail since Windows Vista (the spin count variant allocates nothing up front).
  ::InitializeCriticalSectionAndSpinCount(new (storage_) CRITICAL_SECTION, 4000);
}

RecursiveLock::~RecursiveLock() { ::DeleteCriticalSection(SectionOf(storage_)); }

void RecursiveLock::Lock() noexcept { ::EnterCriticalSection(SectionOf(storage_)); }

void RecursiveLock::Unlock() noexcept { ::LeaveCriticalSection(SectionOf(storage_)); }

}  // namespace xt::platform
