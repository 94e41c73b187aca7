/*
 * Builds a recursive pthread mutex inside the object's own byte storage, so the owning thread may
 * lock it again. Each Lock needs a matching Unlock from the same thread before another thread can
 * enter.
 */
#include "platform/recursive_lock.h"

#include <pthread.h>

#include <new>

namespace xt::platform {

// A larger pthread_mutex_t must stop the build here, or the constructor would write past the
// storage.
static_assert(sizeof(pthread_mutex_t) <= RecursiveLock::kStorageBytes, "the lock fits its storage");
static_assert(alignof(pthread_mutex_t) <= 8, "the lock's storage is aligned enough");

namespace {
pthread_mutex_t* MutexOf(unsigned char* storage) noexcept { return std::launder(reinterpret_cast<pthread_mutex_t*>(storage)); }
}  // namespace

RecursiveLock::RecursiveLock() noexcept {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // Initialising a default-attribute recursive mutex cannot fail on Linux (no resources are allocated).
  pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

// The mutex must be unlocked by now, as destroying a locked one is undefined.
RecursiveLock::~RecursiveLock() { pthread_mutex_destroy(MutexOf(storage_)); }

void RecursiveLock::Lock() noexcept { pthread_mutex_lock(MutexOf(storage_)); }

void RecursiveLock::Unlock() noexcept { pthread_mutex_unlock(MutexOf(storage_)); }

}  // namespace xt::platform
