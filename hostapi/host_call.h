// Calling a host function: the calling convention, the argument widths and the stack-restoring thunk.
//
// A host function takes its arguments as machine words: int32 and pointers one word each, int64 and double two
// (low word first on i686). On i686 host functions are stdcall and are called through a small assembly thunk that
// copies the words onto a fresh stack area, calls, and then restores the stack pointer it saved: a function that
// removes too few or too many bytes of arguments does no harm, and the difference is counted (a faulty host, or a
// plugin that passes the wrong widths, shows up in StackImbalanceCount). Above the arguments the thunk leaves a
// zero-filled guard area, so a function that expects more arguments than it was given reads zeros and writes into
// nothing of the caller's. On x86_64 there is one convention and the call is an ordinary typed call.
//
// Thread-safe: the counters are atomic; a call holds no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace xt::hostapi {

// ---------------------------------------------------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------------------------------------------------

// Number of host calls since the process started whose callee left the stack pointer elsewhere than a stdcall
// function with those arguments must (always 0 on x86_64).
uint64_t StackImbalanceCount() noexcept;
// The last such difference in bytes: positive when the callee removed too many bytes, negative when too few.
int32_t LastStackImbalance() noexcept;

// The size in bytes that the arguments of one call occupy on the i686 stack (the PluginKey included); what a
// correct stdcall callee removes. Exposed so that tests can check a row's width.
template <typename... W>
constexpr std::size_t StackBytesOf() noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// The call
// ---------------------------------------------------------------------------------------------------------------------

// True when `address` can be where a host function starts: above the lowest 64 KiB, which neither Windows nor Linux
// ever maps (so a description's true, 1.5 or "12abc" names no function), and below the end of user space (on
// x86_64 2^56, the most that five-level paging gives a process; on i686 the top 64 KiB, which are never mapped),
// so that a negative number, or a huge one that reads as the largest 64-bit value, names none either. The call
// mechanism calls nothing else: the operation then behaves as for a function the description does not name. The
// same bounds decide which addresses the host hands out in answers are read at all (the text-code parser's
// variable, object and table).
constexpr bool IsHostFunctionAddress(uintptr_t address) noexcept {
  constexpr uint64_t kLowestMapped = uint64_t{1} << 16;
  constexpr uint64_t kEndOfUserSpace = sizeof(uintptr_t) == 8 ? uint64_t{1} << 56 : uint64_t{0xFFFF0000u};
  return address >= kLowestMapped && static_cast<uint64_t>(address) < kEndOfUserSpace;
}

// Calls the host function at `address` with the arguments `first, rest...` as they are (each an int32_t, int64_t,
// double or pointer; bool and narrower integers are the caller's to widen) and returns its result as HR (void,
// int32_t, int64_t, uintptr_t or a pointer). `address` must be one that IsHostFunctionAddress accepts.
template <typename HR, typename... W>
HR CallHostFunction(uintptr_t address, W... arguments) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Inline code
// ---------------------------------------------------------------------------------------------------------------------
namespace detail {

template <typename W>
inline constexpr bool kIsWireType = std::is_same_v<W, int32_t> || std::is_same_v<W, int64_t> ||
                                    std::is_same_v<W, double> || std::is_pointer_v<W>;

template <typename HR>
inline constexpr bool kIsHostResult = std::is_void_v<HR> || std::is_same_v<HR, int32_t> ||
                                      std::is_same_v<HR, int64_t> || std::is_same_v<HR, uintptr_t> ||
                                      std::is_pointer_v<HR>;

template <typename W>
constexpr std::size_t WordsOf() noexcept {
  static_assert(kIsWireType<W>, "a host function argument is an int32_t, int64_t, double or pointer");
  return (std::is_same_v<W, int64_t> || std::is_same_v<W, double>) ? 2 : (sizeof(W) + 3) / 4;
}

void NoteStackImbalance(int32_t bytes) noexcept;

#if defined(__i386__)
// The thunk (call_thunk_i686.cpp): pushes `count` words (words[0] nearest the return address, i.e. the first
// argument), calls `address`, restores the stack pointer and stores the callee's imbalance in bytes. Returns
// edx:eax.
extern "C" uint64_t xt_hostapi_call_thunk(uintptr_t address, const uint32_t* words, uint32_t count,
                                          int32_t* imbalance) noexcept __asm__("xt_hostapi_call_thunk");

template <typename W>
inline void PutWords(uint32_t*& out, W value) noexcept {
  if constexpr (std::is_pointer_v<W>) {
    uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    *out++ = word;
  } else if constexpr (std::is_same_v<W, int32_t>) {
    *out++ = static_cast<uint32_t>(value);
  } else {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    *out++ = static_cast<uint32_t>(bits);
    *out++ = static_cast<uint32_t>(bits >> 32);
  }
}
#endif

}  // namespace detail

template <typename... W>
constexpr std::size_t StackBytesOf() noexcept {
  return 4 * (std::size_t{0} + ... + detail::WordsOf<W>());
}

template <typename HR, typename... W>
HR CallHostFunction(uintptr_t address, W... arguments) noexcept {
  static_assert(detail::kIsHostResult<HR>, "a host function returns nothing, an int32_t, an int64_t or an address");
  static_assert((detail::kIsWireType<W> && ...), "a host function argument is an int32_t, int64_t, double or pointer");
#if defined(__i386__)
  constexpr std::size_t kWords = (std::size_t{0} + ... + detail::WordsOf<W>());
  uint32_t words[kWords > 0 ? kWords : 1];
  uint32_t* out = words;
  (detail::PutWords(out, arguments), ...);
  int32_t imbalance = 0;
  uint64_t raw = detail::xt_hostapi_call_thunk(address, words, static_cast<uint32_t>(kWords), &imbalance);
  if (imbalance != 0) detail::NoteStackImbalance(imbalance);
  if constexpr (std::is_void_v<HR>) {
    static_cast<void>(raw);
  } else if constexpr (std::is_same_v<HR, int64_t>) {
    return static_cast<int64_t>(raw);
  } else if constexpr (std::is_pointer_v<HR>) {
    return reinterpret_cast<HR>(static_cast<uintptr_t>(static_cast<uint32_t>(raw)));
  } else {
    return static_cast<HR>(static_cast<uint32_t>(raw));
  }
#else
  using Function = HR (*)(W...);
  return reinterpret_cast<Function>(address)(arguments...);
#endif
}

}  // namespace xt::hostapi
