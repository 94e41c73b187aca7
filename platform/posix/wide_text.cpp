// PLACEHOLDER until the collation table and the checked conversions land: code-unit order, simple readers.
#include "platform/wide_text.h"

namespace xt::platform {

int LstrlenW(const char16_t* text) noexcept {
  int n = 0;
  if (text) while (text[n]) ++n;
  return n;
}

int LstrcmpW(const char16_t* a, const char16_t* b) noexcept {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  return (*a > *b) - (*a < *b);
}

int LstrcmpiW(const char16_t* a, const char16_t* b) noexcept {
  if (!a) a = u"";
  if (!b) b = u"";
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  while (*a && fold(*a) == fold(*b)) ++a, ++b;
  return (fold(*a) > fold(*b)) - (fold(*a) < fold(*b));
}

int32_t StrToIntW(const char16_t* text) noexcept {
  if (!text) return 0;
  bool negative = *text == u'-';
  if (negative) ++text;
  uint32_t value = 0;
  while (*text >= u'0' && *text <= u'9') value = value * 10u + static_cast<uint32_t>(*text++ - u'0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool StrToIntExW(const char16_t* text, uint32_t flags, int32_t* value) noexcept {
  if (!text || !value) return false;
  if ((flags & kStifSupportHex) && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    const char16_t* p = text + 2;
    uint32_t v = 0;
    bool any = false;
    for (;; ++p) {
      char16_t c = *p;
      uint32_t d = (c >= u'0' && c <= u'9') ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                   : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : 99;
      if (d == 99) break;
      v = v * 16u + d;
      any = true;
    }
    if (!any) return false;
    *value = static_cast<int32_t>(v);
    return true;
  }
  const char16_t* p = text;
  if (*p == u'-') ++p;
  if (!(*p >= u'0' && *p <= u'9')) return false;
  *value = StrToIntW(text);
  return true;
}

int64_t Wtoi64(const char16_t* text) noexcept {
  if (!text) return 0;
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  uint64_t value = 0;
  while (*text >= u'0' && *text <= u'9') value = value * 10u + static_cast<uint64_t>(*text++ - u'0');
  return static_cast<int64_t>(negative ? 0u - value : value);
}

const char16_t* StrStrW(const char16_t* haystack, const char16_t* needle) noexcept {
  if (!haystack || !needle) return nullptr;
  if (!*needle) return haystack;
  for (; *haystack; ++haystack) {
    const char16_t* h = haystack;
    const char16_t* n = needle;
    while (*n && *h == *n) ++h, ++n;
    if (!*n) return haystack;
  }
  return nullptr;
}

}  // namespace xt::platform
