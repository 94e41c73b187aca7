// HostApi: construction, Init, the binding of key and description, and the lookup every operation makes.
#include "hostapi/host_api.h"

#include <atomic>
#include <new>
#include <thread>

#include "hostapi/detail/invoke.h"
#include "json/json_document.h"

namespace xt::hostapi {

namespace detail {

// The PluginKey and the parsed API description that one Init produced. Immutable once published; reference-counted:
// the HostApi holds one reference, and every running call holds one for as long as it passes the key to the host.
// The last release destroys it (closing the description).
struct Binding {
  std::atomic<int32_t> references{1};
  Text key;
  json::JsonDocument description;
};

namespace {

constexpr uintptr_t kLockBit = 1;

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
        word.compare_exchange_weak(current, current | kLockBit, std::memory_order_acquire,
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
  if (binding != nullptr && binding->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete binding;
}

// Publishes `fresh` (whose reference the word takes over) and releases the word's reference to the old binding.
void Publish(std::atomic<uintptr_t>& word, Binding* fresh) noexcept {
  uintptr_t old = LockWord(word);
  word.store(reinterpret_cast<uintptr_t>(fresh), std::memory_order_release);
  Release(reinterpret_cast<Binding*>(old));
}

// The address the description gives the name: the described number, narrowed to the pointer width (on i686 the
// low 32 bits, on x86_64 all 64).
uintptr_t Lookup(Binding& binding, std::u16string_view apiName) noexcept {
  return static_cast<uintptr_t>(binding.description.GetInt64AtW(apiName));
}

}  // namespace

BoundCall HostApiAccess::Begin(HostApi& api, std::u16string_view apiName) noexcept {
  BoundCall call;
  Binding* binding = Acquire(api.binding_);
  if (binding == nullptr) return call;
  call.binding = binding;
  call.key = binding->key.c_str();
  call.address = Lookup(*binding, apiName);
  return call;
}

void HostApiAccess::End(HostApi&, BoundCall& call) noexcept {
  Release(static_cast<Binding*>(call.binding));
  call.binding = nullptr;
}

}  // namespace detail

HostApi::HostApi(ApiCatalogue* catalogue) noexcept : catalogue_(catalogue) {}

HostApi::HostApi(const HostApi& other) noexcept
    : catalogue_(other.catalogue_), hostInitialising_(other.HostInitialising()) {
  // The copy shares the other's binding (the key and the parsed tree) through one more reference.
  binding_.store(reinterpret_cast<uintptr_t>(detail::Acquire(other.binding_)), std::memory_order_release);
}

HostApi::~HostApi() {
  detail::Release(reinterpret_cast<detail::Binding*>(binding_.load(std::memory_order_acquire) & ~detail::kLockBit));
}

void HostApi::Init(std::string_view pluginKey, std::string_view apiDescription) noexcept {
  auto* fresh = new (std::nothrow) detail::Binding();
  if (fresh == nullptr) return;  // nothing to bind with; the previous binding stays
  fresh->key = Text(pluginKey);
  fresh->description.Parse(apiDescription);

  // Ask the host whether it is still starting up; a missing function counts as "no".
  uintptr_t address = detail::Lookup(*fresh, u"框架正在初始化");
  bool initialising = address != 0 && CallHostFunction<int32_t>(address, fresh->key.c_str()) != 0;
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
