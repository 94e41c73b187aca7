#include "platform/random_draw.h"

#include <atomic>

#include "platform/tick.h"

namespace xt::platform {

namespace {
// Each new stream starts this far from the last one (an odd constant, so that the starts never repeat).
std::atomic<uint64_t> gStreamOffset{0};
}  // namespace

RandomDraw::RandomDraw() noexcept
    : state_(TickCountMs() + gStreamOffset.fetch_add(0x632BE59BD9B4E019ull, std::memory_order_relaxed)) {}

uint64_t RandomDraw::Next() noexcept {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t RandomDraw::Below(uint64_t count) noexcept {
  if (count == 0) return 0;
  // Rejection keeps the draw uniform: values in the incomplete last block of `count` are drawn again.
  uint64_t limit = UINT64_MAX - UINT64_MAX % count;
  uint64_t value = Next();
  while (value >= limit) value = Next();
  return value % count;
}

}  // namespace xt::platform
