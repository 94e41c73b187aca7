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
  // The result is not examined because there is no failure to see: since Windows Vista the call allocates nothing
  // up front (the debug information and the wait event come on first need) and always returns nonzero. The DLL
  // requires Windows 7 (_WIN32_WINNT 0x0601).
  static_cast<void>(::InitializeCriticalSectionAndSpinCount(new (storage_) CRITICAL_SECTION, 4000));
}

RecursiveLock::~RecursiveLock() { ::DeleteCriticalSection(SectionOf(storage_)); }

void RecursiveLock::Lock() noexcept { ::EnterCriticalSection(SectionOf(storage_)); }

void RecursiveLock::Unlock() noexcept { ::LeaveCriticalSection(SectionOf(storage_)); }

}  // namespace xt::platform
