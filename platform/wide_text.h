// Wide-text routines of the JSON library, with the Windows behaviour on both platforms.
//
// Windows: the real calls (lstrlenW, lstrcmpW, lstrcmpiW, StrToIntW, StrToIntExW, _wtoi64, StrStrW).
// Linux: our own implementations that agree with them on a shared table of cases (tests/platform), built from what
// the real routines do under Wine.
//
// Ordering. lstrcmpW and lstrcmpiW are a locale word sort (CompareStringW in the user's locale), not code-unit
// order. Ours reproduces the default (en-US) sort exactly on ASCII text:
//   - first the letters and digits, blanks and punctuation by their primary weights: case is ignored at this level,
//     "10" < "9", and the hyphen, the apostrophe and the control characters other than \t..\r are skipped;
//   - then case: at the first letter where the case differs, lowercase sorts first ("ab" < "aB" < "Ab" < "AB");
//     lstrcmpiW skips this level;
//   - then the skipped characters by position and kind: a string without them sorts first ("ab" < "a-b"), one whose
//     first such character comes later sorts first ("ab-" < "a-b" < "-ab"), the apostrophe before the hyphen.
// Beyond ASCII the posix backend does not reproduce the locale's tables: every other UTF-16 unit sorts after all
// of ASCII, among themselves in code-unit order, with no case and no expansions (Windows sorts "e" and "é"
// together and finds "ae" equal to "æ"; the posix backend orders "é" after "z" and finds them different). Strings
// are equal only when they are equal at every level, so distinct ASCII strings never compare equal under
// LstrcmpW, while LstrcmpiW finds strings that differ only in ASCII case equal.
//
// Texts are zero-terminated UTF-16; a null pointer counts as the empty text. Pure functions, thread-safe; nothing
// is allocated.
#pragma once

#include <cstdint>

namespace xt::platform {

// Length in UTF-16 units before the terminator.
int LstrlenW(const char16_t* text) noexcept;

// Locale word-sort comparison: -1, 0 or 1. LstrcmpiW ignores case.
int LstrcmpW(const char16_t* a, const char16_t* b) noexcept;
int LstrcmpiW(const char16_t* a, const char16_t* b) noexcept;

// StrToIntW: an optional "-" and decimal digits, stopping at the first other character; no blanks, no "+". The low
// 32 bits of the value.
int32_t StrToIntW(const char16_t* text) noexcept;

// StrToIntExW flags.
inline constexpr uint32_t kStifDefault = 0;
inline constexpr uint32_t kStifSupportHex = 1;

// StrToIntExW: skips tab, line feed and space, takes an optional "+" or "-", then decimal digits, or with
// kStifSupportHex "0x" / "0X" and at least one hexadecimal digit (the sign is then not applied, as Windows reads
// it). True and *value set to the low 32 bits when there is a number; false and *value untouched otherwise
// (null text or null value: false).
bool StrToIntExW(const char16_t* text, uint32_t flags, int32_t* value) noexcept;

// _wtoi64: leading blanks (the C runtime's wide spaces: \t..\r, space, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000), an optional sign, decimal digits; wraps modulo 2^64 on overflow; 0 when there
// are none.
int64_t Wtoi64(const char16_t* text) noexcept;

// StrStrW: the first occurrence of `needle` in `haystack` (case-sensitive), or null. As Windows' StrStrW, an empty
// or null needle and a null haystack find nothing (null).
const char16_t* StrStrW(const char16_t* haystack, const char16_t* needle) noexcept;

}  // namespace xt::platform
