/*
 * Passes char16_t strings to the Windows and C runtime text functions, relying on wchar_t being 16
 * bits wide there. Except in the substring search, a null string is treated as empty. The leading
 * :: selects the system function over its namesake here.
 */
#include "platform/wide_text.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>

namespace xt::platform {

namespace {
const wchar_t* W(const char16_t* text) noexcept { return text ? reinterpret_cast<const wchar_t*>(text) : L""; }
}  // namespace

int LstrlenW(const char16_t* text) noexcept { return ::lstrlenW(W(text)); }

int LstrcmpW(const char16_t* a, const char16_t* b) noexcept { return ::lstrcmpW(W(a), W(b)); }

int LstrcmpiW(const char16_t* a, const char16_t* b) noexcept { return ::lstrcmpiW(W(a), W(b)); }

int32_t StrToIntW(const char16_t* text) noexcept { return ::StrToIntW(W(text)); }

bool StrToIntExW(const char16_t* text, uint32_t flags, int32_t* value) noexcept {
  if (value == nullptr) return false;
  int result = 0;
  // Only the hex bit is translated; other flags are dropped. On failure *value keeps its old
  // content.
  if (!::StrToIntExW(W(text), (flags & kStifSupportHex) ? STIF_SUPPORT_HEX : STIF_DEFAULT, &result)) return false;
  *value = result;
  return true;
}

int64_t Wtoi64(const char16_t* text) noexcept { return ::_wtoi64(W(text)); }

const char16_t* StrStrW(const char16_t* haystack, const char16_t* needle) noexcept {
  // Checked before W, which would swap null for a literal; a match must point into the caller's
  // haystack.
  if (haystack == nullptr || needle == nullptr) return nullptr;
  return reinterpret_cast<const char16_t*>(::StrStrW(W(haystack), W(needle)));
}

}  // namespace xt::platform
