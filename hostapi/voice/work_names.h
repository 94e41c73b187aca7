// Work names: the names of a voice call's temporary files, unique among the calls that run at the same time.
//
// A work name is a random number from 1000 to 999999 in decimal followed by the input's name part
// ("48213voice.silk"); its work base is the voice cache folder joined with the name cut at its last "."
// (hostapi/voice/voice_paths.h). The random part alone cannot keep two calls on the same input name apart, so a
// registry holds the work bases of the running calls: a reservation draws again while its base is held by another
// call (on Windows, ignoring the case of ASCII letters, as its file names do) or a file with one of the call's
// extensions already exists there (a leftover, or another program's file).
//
// Thread-safe: one lock guards the set of held bases and the random source; the file checks run under it too, so a
// base is checked and taken in one step. Reservations from several registries do not see each other: the operations
// share ProcessWorkNames().
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "hostapi/voice/voice_paths.h"

namespace xt::hostapi::voice {

class WorkNameRegistry;

// ---------------------------------------------------------------------------------------------------------------------
// WorkNameLease: one held work base
// ---------------------------------------------------------------------------------------------------------------------

// Holds a work base until it is destroyed; movable, not copyable. An empty lease (no base could be reserved) has
// an empty base. Release it only after the call's temporary files are deleted.
class WorkNameLease {
 public:
  WorkNameLease() noexcept = default;
  WorkNameLease(WorkNameLease&& other) noexcept;
  WorkNameLease& operator=(WorkNameLease&& other) noexcept;
  WorkNameLease(const WorkNameLease&) = delete;
  WorkNameLease& operator=(const WorkNameLease&) = delete;
  ~WorkNameLease();

  bool empty() const noexcept { return registry_ == nullptr; }
  // The work name ("48213voice.silk") and its work base (the folder joined with the name cut at its last ".").
  const std::string& name() const noexcept { return name_; }
  const std::string& base() const noexcept { return base_; }

 private:
  friend class WorkNameRegistry;
  WorkNameLease(WorkNameRegistry* registry, std::string name, std::string base, std::string key) noexcept;
  void Release() noexcept;

  WorkNameRegistry* registry_ = nullptr;
  std::string name_;
  std::string base_;
  std::string key_;  // what the registry holds (the base, case-folded where the file system ignores case)
};

// ---------------------------------------------------------------------------------------------------------------------
// WorkNameRegistry
// ---------------------------------------------------------------------------------------------------------------------

class WorkNameRegistry {
 public:
  static constexpr uint32_t kLowest = 1000;
  static constexpr uint32_t kHighest = 999999;
  // Draws a reservation makes before it gives up (every one found its base held or its files present).
  static constexpr int kMaxDraws = 10000;

  // A function that returns the next random part (tests script it); values outside kLowest..kHighest are clamped.
  using Draw = std::function<uint32_t()>;

  // A registry with a uniform random source seeded from the system.
  WorkNameRegistry();
  // A registry with its own source of random parts, called under the registry's lock.
  explicit WorkNameRegistry(Draw draw);
  WorkNameRegistry(const WorkNameRegistry&) = delete;
  WorkNameRegistry& operator=(const WorkNameRegistry&) = delete;

  // Reserves a work name for a call on an input whose name part is `namePart`, with its temporary files in `folder`
  // named work base + each of `extensions` (".mp3", ".pcm"). Gives an empty lease after kMaxDraws failed draws.
  WorkNameLease Reserve(PathStyle style, std::string_view folder, std::string_view namePart,
                        std::initializer_list<std::string_view> extensions) noexcept;

  // The number of bases held right now.
  std::size_t HeldCount() const noexcept;

 private:
  friend class WorkNameLease;
  void Return(const std::string& key) noexcept;

  mutable std::mutex lock_;
  std::set<std::string> held_;  // keys of the held bases
  Draw draw_;
  std::mt19937 random_;
};

// The registry every voice operation of the process reserves from.
WorkNameRegistry& ProcessWorkNames() noexcept;

}  // namespace xt::hostapi::voice
