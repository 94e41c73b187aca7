// HostApi: construction, Init, the binding of key and description, and the lookup every operation makes.
//
// How a running call keeps its binding alive. A binding (key + parsed description) is immutable once published and
// is freed when nothing can reach it any more. Two kinds of holder keep it alive:
//   - references: the HostApi that publishes it, copies of that HostApi, and calls on the slow path below;
//   - hazard slots: a call on the fast path announces the binding it uses in a slot of its thread's own.
// Fast path (the usual one): the thread's slot takes the binding the HostApi's word holds, and the word is read again;
// when it still holds the same binding, the binding is protected until the slot is cleared at the end of the call.
// Publishing stores the new binding before it releases the old one, and a binding whose last reference goes is
// freed only after a scan of the slots finds none that holds it; otherwise it waits on a retired list, which the end
// of any call re-scans while the list is not empty. The stores and loads that this depends on (slot store, word
// re-read; word store, slot scan) are sequentially consistent, so either the scan sees the slot or the re-read sees
// the new binding. Slow path (a thread without a slot of its own, or a call made from inside another call on the
// same thread): a reference taken under the word's lock bit, as copies take one.
#include "hostapi/host_api.h"

#include <atomic>
#include <new>
#include <thread>

#include "hostapi/detail/invoke.h"
#include "json/json_document.h"

namespace xt::hostapi {

namespace detail {

struct Binding {
  std::atomic<int32_t> references{1};
  Text key;
  json::JsonDocument description;
  Binding* nextRetired = nullptr;
};

namespace {

constexpr uintptr_t kLockBit = 1;

// ---------------------------------------------------------------------------------------------------------------------
// Hazard slots
// ---------------------------------------------------------------------------------------------------------------------

// Slots are claimed by threads on their first call and kept for the life of the process (a thread's exit cannot be
// observed from a plugin portably); threads beyond the last slot take the slow path.
constexpr std::size_t kHazardSlots = 256;

struct alignas(64) HazardSlot {
  std::atomic<Binding*> binding{nullptr};
  std::atomic<bool> claimed{false};
};

HazardSlot gSlots[kHazardSlots];
std::atomic<std::size_t> gSlotsInUse{0};  // slots [0, gSlotsInUse) may hold a binding

HazardSlot* ClaimSlot() noexcept {
  for (std::size_t k = 0; k < kHazardSlots; ++k) {
    bool expected = false;
    if (!gSlots[k].claimed.load(std::memory_order_relaxed) &&
        gSlots[k].claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      std::size_t inUse = gSlotsInUse.load(std::memory_order_relaxed);
      while (inUse < k + 1 && !gSlotsInUse.compare_exchange_weak(inUse, k + 1, std::memory_order_seq_cst)) {
      }
      return &gSlots[k];
    }
  }
  return nullptr;
}

HazardSlot* ThreadSlot() noexcept {
  thread_local HazardSlot* slot = ClaimSlot();
  return slot;
}

bool Hazarded(const Binding* binding) noexcept {
  std::size_t inUse = gSlotsInUse.load(std::memory_order_seq_cst);
  for (std::size_t k = 0; k < inUse; ++k) {
    if (gSlots[k].binding.load(std::memory_order_seq_cst) == binding) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------------
// Retired bindings
// ---------------------------------------------------------------------------------------------------------------------

std::atomic<bool> gRetiredLock{false};
Binding* gRetired = nullptr;                // guarded by gRetiredLock
std::atomic<int32_t> gRetiredCount{0};     // read without the lock by the end of every call

void LockRetired() noexcept {
  for (int spins = 0; gRetiredLock.exchange(true, std::memory_order_acquire); ++spins) {
    if (spins > 64) std::this_thread::yield();
  }
}
void UnlockRetired() noexcept { gRetiredLock.store(false, std::memory_order_release); }

// Frees every retired binding no slot holds any more.
void ScanRetired() noexcept {
  LockRetired();
  Binding* freeable = nullptr;
  for (Binding** link = &gRetired; *link != nullptr;) {
    Binding* binding = *link;
    if (Hazarded(binding)) {
      link = &binding->nextRetired;
      continue;
    }
    *link = binding->nextRetired;
    binding->nextRetired = freeable;
    freeable = binding;
    gRetiredCount.fetch_sub(1, std::memory_order_relaxed);
  }
  UnlockRetired();
  while (freeable != nullptr) {
    Binding* next = freeable->nextRetired;
    delete freeable;
    freeable = next;
  }
}

// The last reference is gone: free the binding now, or once no slot holds it.
void Reclaim(Binding* binding) noexcept {
  if (!Hazarded(binding)) {
    delete binding;
    return;
  }
  LockRetired();
  binding->nextRetired = gRetired;
  gRetired = binding;
  gRetiredCount.fetch_add(1, std::memory_order_relaxed);
  UnlockRetired();
  ScanRetired();  // its slot may have been cleared meanwhile
}

// ---------------------------------------------------------------------------------------------------------------------
// References and the word
// ---------------------------------------------------------------------------------------------------------------------

void Pause(int spins) noexcept {
  if (spins < 64) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

// Sets the lock bit of `word` and returns the binding pointer it guards. The lock is held only for a reference
// count increment or a pointer exchange, never across a lookup or a host call.
uintptr_t LockWord(std::atomic<uintptr_t>& word) noexcept {
  uintptr_t current = word.load(std::memory_order_relaxed);
  for (int spins = 0;; ++spins) {
    if ((current & kLockBit) == 0 &&
        word.compare_exchange_weak(current, current | kLockBit, std::memory_order_seq_cst,
                                   std::memory_order_relaxed)) {
      return current;
    }
    Pause(spins);
    current = word.load(std::memory_order_relaxed);
  }
}

Binding* Acquire(std::atomic<uintptr_t>& word) noexcept {
  uintptr_t current = LockWord(word);
  auto* binding = reinterpret_cast<Binding*>(current);
  if (binding != nullptr) binding->references.fetch_add(1, std::memory_order_relaxed);
  word.store(current, std::memory_order_release);
  return binding;
}

void Release(Binding* binding) noexcept {
  if (binding != nullptr && binding->references.fetch_sub(1, std::memory_order_acq_rel) == 1) Reclaim(binding);
}

// Publishes `fresh` (whose reference the word takes over) and releases the word's reference to the old binding.
void Publish(std::atomic<uintptr_t>& word, Binding* fresh) noexcept {
  uintptr_t old = LockWord(word);
  word.store(reinterpret_cast<uintptr_t>(fresh), std::memory_order_seq_cst);
  Release(reinterpret_cast<Binding*>(old));
}

// The fast path: the binding the word holds, announced in the thread's slot. Null when the word holds none.
Binding* Protect(std::atomic<uintptr_t>& word, HazardSlot& slot) noexcept {
  auto* binding = reinterpret_cast<Binding*>(word.load(std::memory_order_acquire) & ~kLockBit);
  for (;;) {
    slot.binding.store(binding, std::memory_order_seq_cst);
    auto* again = reinterpret_cast<Binding*>(word.load(std::memory_order_seq_cst) & ~kLockBit);
    if (again == binding) return binding;
    binding = again;
  }
}

// The address the description gives the name: the described number, narrowed to the pointer width (on i686 the
// low 32 bits, on x86_64 all 64).
uintptr_t Lookup(Binding& binding, std::u16string_view apiName) noexcept {
  return static_cast<uintptr_t>(binding.description.GetInt64AtW(apiName));
}

}  // namespace

BoundCall HostApiAccess::Begin(HostApi& api, std::u16string_view apiName) noexcept {
  BoundCall call;
  HazardSlot* slot = ThreadSlot();
  Binding* binding = nullptr;
  if (slot != nullptr && slot->binding.load(std::memory_order_relaxed) == nullptr) {
    binding = Protect(api.binding_, *slot);
    call.slot = slot;
  } else {
    binding = Acquire(api.binding_);  // no slot, or a call from inside a call on this thread
  }
  if (binding == nullptr) return call;
  call.binding = binding;
  call.key = binding->key.c_str();
  call.address = Lookup(*binding, apiName);
  return call;
}

void HostApiAccess::End(HostApi&, BoundCall& call) noexcept {
  if (call.slot != nullptr) {
    static_cast<HazardSlot*>(call.slot)->binding.store(nullptr, std::memory_order_release);
    if (gRetiredCount.load(std::memory_order_relaxed) > 0) ScanRetired();
  } else {
    Release(static_cast<Binding*>(call.binding));
  }
  call.binding = nullptr;
  call.slot = nullptr;
}

}  // namespace detail

HostApi::HostApi(ApiCatalogue* catalogue) noexcept : catalogue_(catalogue) {}

HostApi::HostApi(const HostApi& other) noexcept
    : catalogue_(other.catalogue_), hostInitialising_(other.HostInitialising()) {
  // The copy shares the other's binding (the key and the parsed tree) through a reference of its own.
  binding_.store(reinterpret_cast<uintptr_t>(detail::Acquire(other.binding_)), std::memory_order_release);
}

HostApi::~HostApi() {
  detail::Release(reinterpret_cast<detail::Binding*>(binding_.load(std::memory_order_acquire) & ~detail::kLockBit));
  // A binding retired while a call still used it is freed at the end of a later call; the last HostApi to go
  // frees what no call holds any more.
  if (detail::gRetiredCount.load(std::memory_order_relaxed) > 0) detail::ScanRetired();
}

void HostApi::Init(ApiDescription description, PluginKey key) noexcept {
  std::string_view apiDescription = description.text();
  std::string_view pluginKey = key.text();
  auto* fresh = new (std::nothrow) detail::Binding();
  if (fresh == nullptr) return;  // nothing to bind with; the previous binding stays
  fresh->key = Text(pluginKey);
  if (fresh->key.size() != pluginKey.size()) {
    // The copy of the key failed: a binding would call the host with an empty key. The previous binding stays.
    delete fresh;
    return;
  }
  fresh->description.Parse(apiDescription);

  // Ask the host whether it is still starting up; a missing function counts as "no".
  uintptr_t address = detail::Lookup(*fresh, u"框架正在初始化");
  bool initialising = IsHostFunctionAddress(address) && CallHostFunction<int32_t>(address, fresh->key.c_str()) != 0;
  if (initialising) {
    hostInitialising_.store(1, std::memory_order_release);
    fresh->description.Close();
  }
  detail::Publish(binding_, fresh);
}

uintptr_t HostApi::AddressOf(std::u16string_view apiName) noexcept {
  detail::BoundCall call = detail::HostApiAccess::Begin(*this, apiName);
  uintptr_t address = call.address;
  detail::HostApiAccess::End(*this, call);
  return address;
}

}  // namespace xt::hostapi
