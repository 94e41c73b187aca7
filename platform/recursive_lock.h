// A recursive lock: the same thread may take it again; each Lock needs one Unlock.
//
// Windows: a critical section with spin count 4000. Linux: a recursive pthread mutex. The lock lives inside the
// object (no allocation) and is neither copyable nor movable.
#pragma once

#include <cstddef>

namespace xt::platform {

class RecursiveLock {
 public:
  RecursiveLock() noexcept;
  ~RecursiveLock();
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Lock() noexcept;
  void Unlock() noexcept;

  // Big enough for a CRITICAL_SECTION (24 bytes on i686, 40 on x86_64) and a pthread_mutex_t (40 on glibc x86_64).
  static constexpr std::size_t kStorageBytes = 40;

 private:
  alignas(8) unsigned char storage_[kStorageBytes];
};

// Holds a RecursiveLock for the lifetime of a scope.
class LockGuard {
 public:
  explicit LockGuard(RecursiveLock& lock) noexcept : lock_(lock) { lock_.Lock(); }
  ~LockGuard() { lock_.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  RecursiveLock& lock_;
};

}  // namespace xt::platform
