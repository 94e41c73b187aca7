#include "hostapi/voice/work_names.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/ascii_text.h"
#include "platform/files.h"

namespace xt::hostapi::voice {

namespace {
// The key under which a base is held. Windows file names ignore case, so two bases that differ only in the case of
// ASCII letters name the same files there and must not be held at once; every ASCII letter is folded (trail bytes
// in the letter range too, which at worst makes a call draw again).
std::string KeyOf(PathStyle style, std::string base) {
  if (style == PathStyle::Windows) {
    for (char& c : base) c = platform::LowerAscii(c);
  }
  return base;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// WorkNameLease
// ---------------------------------------------------------------------------------------------------------------------

WorkNameLease::WorkNameLease(WorkNameRegistry* registry, std::string name, std::string base, std::string key) noexcept
    : registry_(registry), name_(std::move(name)), base_(std::move(base)), key_(std::move(key)) {}

WorkNameLease::WorkNameLease(WorkNameLease&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      name_(std::move(other.name_)),
      base_(std::move(other.base_)),
      key_(std::move(other.key_)) {}

WorkNameLease& WorkNameLease::operator=(WorkNameLease&& other) noexcept {
  if (this != &other) {
    Release();
    registry_ = std::exchange(other.registry_, nullptr);
    name_ = std::move(other.name_);
    base_ = std::move(other.base_);
    key_ = std::move(other.key_);
  }
  return *this;
}

WorkNameLease::~WorkNameLease() { Release(); }

void WorkNameLease::Release() noexcept {
  if (registry_ != nullptr) registry_->Return(key_);
  registry_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// WorkNameRegistry
// ---------------------------------------------------------------------------------------------------------------------

WorkNameRegistry::WorkNameRegistry() : random_(std::random_device{}()) {}

WorkNameRegistry::WorkNameRegistry(Draw draw) : draw_(std::move(draw)) {}

WorkNameLease WorkNameRegistry::Reserve(PathStyle style, std::string_view folder, std::string_view namePart,
                                        std::initializer_list<std::string_view> extensions) noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  std::uniform_int_distribution<uint32_t> uniform(kLowest, kHighest);
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    uint32_t number = draw_ ? std::clamp(draw_(), kLowest, kHighest) : uniform(random_);
    std::string name = std::to_string(number);
    name += namePart;
    std::string base = WorkBase(style, folder, name);
    std::string key = KeyOf(style, base);
    if (held_.count(key) != 0) continue;
    bool present = std::any_of(extensions.begin(), extensions.end(),
                               [&base](std::string_view extension) {
                                 return platform::PathExists(base + std::string(extension));
                               });
    if (present) continue;
    held_.insert(key);
    return WorkNameLease(this, std::move(name), std::move(base), std::move(key));
  }
  return WorkNameLease();
}

std::size_t WorkNameRegistry::HeldCount() const noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  return held_.size();
}

void WorkNameRegistry::Return(const std::string& key) noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  held_.erase(key);
}

WorkNameRegistry& ProcessWorkNames() noexcept {
  // Never destroyed: a call running on a host thread while the module ends must still find it.
  static auto* registry = new WorkNameRegistry();
  return *registry;
}

}  // namespace xt::hostapi::voice
