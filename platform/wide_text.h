// Wide-text routines of the JSON library, with the Windows behaviour on both platforms.
//
// Windows: the real calls (lstrlenW, lstrcmpW, lstrcmpiW, StrToIntW, StrToIntExW, _wtoi64, StrStrW).
// Linux: our own implementations that agree with them on a shared table of cases (tests/platform). lstrcmpW and
// lstrcmpiW are a locale word sort, not code-unit order; ours reproduces it exactly on ASCII and uses code-point
// order beyond (documented in docs/host-contract.md).
//
// Texts are zero-terminated UTF-16; a null pointer counts as the empty text. Pure functions, thread-safe.
#pragma once

#include <cstdint>

namespace xt::platform {

// Length in UTF-16 units before the terminator.
int LstrlenW(const char16_t* text) noexcept;

// Locale word-sort comparison: negative, zero or positive. LstrcmpiW ignores case.
int LstrcmpW(const char16_t* a, const char16_t* b) noexcept;
int LstrcmpiW(const char16_t* a, const char16_t* b) noexcept;

// StrToIntW: an optional "-" and decimal digits, stopping at the first other character; no blanks, no "+". The low
// 32 bits of the value.
int32_t StrToIntW(const char16_t* text) noexcept;

// StrToIntExW flags.
inline constexpr uint32_t kStifDefault = 0;
inline constexpr uint32_t kStifSupportHex = 1;

// StrToIntExW: true and *value set when the text begins with a number ("0x" hexadecimal with kStifSupportHex);
// false and *value untouched otherwise.
bool StrToIntExW(const char16_t* text, uint32_t flags, int32_t* value) noexcept;

// _wtoi64: leading blanks, an optional sign, decimal digits; wraps modulo 2^64 on overflow; 0 when there are none.
int64_t Wtoi64(const char16_t* text) noexcept;

// StrStrW: the first occurrence of `needle` in `haystack` (case-sensitive), or null. An empty needle finds the start.
const char16_t* StrStrW(const char16_t* haystack, const char16_t* needle) noexcept;

}  // namespace xt::platform
