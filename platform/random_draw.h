// Cheap, thread-safe random numbers for choices that need no secrecy (which image to send, a temporary file's
// name): a splitmix64 stream seeded from the tick and a process-wide counter, so that two draws in the same
// millisecond still differ. Not for keys, tokens or anything an attacker must not guess.
#pragma once

#include <cstdint>

namespace xt::platform {

// A stream of well-mixed 64-bit values; each Next advances it.
class RandomDraw {
 public:
  // A stream of its own: seeded from the tick, and apart from every other stream of the process.
  RandomDraw() noexcept;
  explicit RandomDraw(uint64_t seed) noexcept : state_(seed) {}

  uint64_t Next() noexcept;
  // A value in [0, count), every one equally likely; 0 when count is 0.
  uint64_t Below(uint64_t count) noexcept;

 private:
  uint64_t state_;
};

}  // namespace xt::platform
