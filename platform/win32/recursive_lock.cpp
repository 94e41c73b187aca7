#include "platform/recursive_lock.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace xt::platform {

namespace {

// An exclusive slim reader/writer lock made recursive by its owner's thread id and a depth, taken after a short spin.
// A critical section with spin count 4000 spun so long that eight threads looking up names of one document on two
// cores took 6 to 8 times one thread's time per lookup under Wine; this lock takes 2 to 3 times.
struct SlimRecursiveLock {
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<DWORD> owner{0};  // 0 while nobody holds it: no thread has the id 0
  unsigned depth = 0;           // read and written by the owner alone
};

static_assert(sizeof(SlimRecursiveLock) <= RecursiveLock::kStorageBytes, "the lock fits its storage");
static_assert(alignof(SlimRecursiveLock) <= 8, "the lock's storage is aligned for it");

SlimRecursiveLock* LockOf(unsigned char* storage) noexcept {
  return std::launder(reinterpret_cast<SlimRecursiveLock*>(storage));
}

constexpr int kSpins = 32;

}  // namespace

RecursiveLock::RecursiveLock() noexcept { new (storage_) SlimRecursiveLock; }

RecursiveLock::~RecursiveLock() { LockOf(storage_)->~SlimRecursiveLock(); }

void RecursiveLock::Lock() noexcept {
  SlimRecursiveLock* l = LockOf(storage_);
  DWORD me = ::GetCurrentThreadId();
  // Only this thread can have stored its own id, so a relaxed read that sees it is this thread's own write.
  if (l->owner.load(std::memory_order_relaxed) == me) {
    ++l->depth;
    return;
  }
  // A holder on another core leaves within a lookup's time: a short spin often takes the lock without sleeping.
  bool taken = false;
  for (int spin = 0; spin < kSpins && !taken; ++spin) {
    taken = ::TryAcquireSRWLockExclusive(&l->lock) != 0;
    if (!taken) YieldProcessor();
  }
  if (!taken) ::AcquireSRWLockExclusive(&l->lock);
  l->owner.store(me, std::memory_order_relaxed);
  l->depth = 1;
}

void RecursiveLock::Unlock() noexcept {
  SlimRecursiveLock* l = LockOf(storage_);
  if (--l->depth == 0) {
    l->owner.store(0, std::memory_order_relaxed);
    ::ReleaseSRWLockExclusive(&l->lock);
  }
}

}  // namespace xt::platform
