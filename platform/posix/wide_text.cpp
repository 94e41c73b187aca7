// The wide-text routines with the behaviour of the Windows ones, as measured under Wine.
//
// lstrcmpW / lstrcmpiW compare the way CompareStringW with the default word sort does: by the levels of the
// strings' sort keys. Every ASCII character has the weights that LCMapStringW(LCMAP_SORTKEY) gives it
// (wide_text_collation.inc, generated under Wine): a primary weight, or for the hyphen, the apostrophe and most
// control characters only a special weight, which orders them after everything else as (position, weight);
// uppercase letters carry a case weight above lowercase. Units beyond ASCII have primary weights above every ASCII
// character in code-unit order and no case (see platform/wide_text.h). The comparison walks the strings once per
// level and allocates nothing.
//
// The number readers work in unsigned arithmetic, so the wrapping Windows shows on overflow is defined here too.
#include "platform/wide_text.h"

namespace xt::platform {

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// Collation
// ---------------------------------------------------------------------------------------------------------------------
struct AsciiWeights {
  uint16_t primary;  // 0: ordered at the special level only
  uint8_t upper;     // 1: the case weight of an uppercase letter
  uint8_t special;
};

constexpr AsciiWeights kAsciiWeights[128] = {
#include "platform/posix/wide_text_collation.inc"
};

// A primary weight for every unit: ASCII from the table, then every other unit above them in code-unit order.
uint32_t Primary(char16_t c) noexcept { return c < 0x80 ? kAsciiWeights[c].primary : 0x10000u + c; }
bool Upper(char16_t c) noexcept { return c < 0x80 && kAsciiWeights[c].upper != 0; }

int Sign(bool less) noexcept { return less ? -1 : 1; }

// Steps to the next unit with a primary weight; null-terminated input.
const char16_t* NextPrimary(const char16_t* p) noexcept {
  while (*p != 0 && Primary(*p) == 0) ++p;
  return p;
}

// The next unit ordered at the special level, counting in *position the units with primary weights passed.
const char16_t* NextSpecial(const char16_t* p, uint32_t* position) noexcept {
  for (; *p != 0; ++p) {
    if (Primary(*p) == 0) return p;
    ++*position;
  }
  return p;
}

int Collate(const char16_t* a, const char16_t* b, bool ignoreCase) noexcept {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";

  // First level: the primary weights in order; a string that runs out first sorts first.
  const char16_t* p = NextPrimary(a);
  const char16_t* q = NextPrimary(b);
  while (*p != 0 && *q != 0) {
    uint32_t wp = Primary(*p);
    uint32_t wq = Primary(*q);
    if (wp != wq) return Sign(wp < wq);
    p = NextPrimary(p + 1);
    q = NextPrimary(q + 1);
  }
  if (*p != 0 || *q != 0) return Sign(*p == 0);

  // Case level: both strings now have the same units with primary weights, so their case weights pair up.
  if (!ignoreCase) {
    p = NextPrimary(a);
    q = NextPrimary(b);
    while (*p != 0) {
      bool up = Upper(*p);
      bool uq = Upper(*q);
      if (up != uq) return Sign(uq);
      p = NextPrimary(p + 1);
      q = NextPrimary(q + 1);
    }
  }

  // Special level: the special characters in order, each as (position, weight). The sort key holds a position as
  // 0xFFFF minus the number of weighted units before it (16 bits), so an earlier position sorts later; a string
  // with fewer special characters sorts first.
  uint32_t positionA = 0;
  uint32_t positionB = 0;
  p = NextSpecial(a, &positionA);
  q = NextSpecial(b, &positionB);
  while (*p != 0 && *q != 0) {
    uint32_t keyA = ~positionA & 0xFFFFu;
    uint32_t keyB = ~positionB & 0xFFFFu;
    if (keyA != keyB) return Sign(keyA < keyB);
    uint8_t wa = kAsciiWeights[*p].special;
    uint8_t wb = kAsciiWeights[*q].special;
    if (wa != wb) return Sign(wa < wb);
    p = NextSpecial(p + 1, &positionA);
    q = NextSpecial(q + 1, &positionB);
  }
  if (*p != 0 || *q != 0) return Sign(*p == 0);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------------------------------
bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// The blanks StrToIntExW skips (measured under Wine: tab, line feed and space only).
bool IsStrToIntBlank(char16_t c) noexcept { return c == u'\t' || c == u'\n' || c == u' '; }

// The blanks _wtoi64 skips: the C runtime's iswspace, measured under Wine over every unit.
bool IsWtoiBlank(char16_t c) noexcept {
  if (c == u' ' || (c >= u'\t' && c <= u'\r')) return true;
  if (c < 0xA0) return false;
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

int HexDigit(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Decimal digits from p, modulo 2^64; *end is set past them.
uint64_t ReadDecimalDigits(const char16_t* p, const char16_t** end) noexcept {
  uint64_t value = 0;
  while (IsDigit(*p)) value = value * 10u + static_cast<uint64_t>(*p++ - u'0');
  *end = p;
  return value;
}

int32_t Low32(uint64_t value) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

int LstrlenW(const char16_t* text) noexcept {
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int LstrcmpW(const char16_t* a, const char16_t* b) noexcept { return Collate(a, b, false); }

int LstrcmpiW(const char16_t* a, const char16_t* b) noexcept { return Collate(a, b, true); }

int32_t StrToIntW(const char16_t* text) noexcept {
  if (text == nullptr) return 0;
  bool negative = *text == u'-';
  if (negative) ++text;
  const char16_t* end = nullptr;
  uint64_t value = ReadDecimalDigits(text, &end);
  return Low32(negative ? 0u - value : value);
}

bool StrToIntExW(const char16_t* text, uint32_t flags, int32_t* value) noexcept {
  if (text == nullptr || value == nullptr) return false;
  const char16_t* p = text;
  while (IsStrToIntBlank(*p)) ++p;
  bool negative = false;
  if (*p == u'-') {
    negative = true;
    ++p;
  } else if (*p == u'+') {
    ++p;
  }
  if ((flags & kStifSupportHex) != 0 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    // Hexadecimal: at least one digit, and the sign is not applied (as Windows reads it).
    p += 2;
    if (HexDigit(*p) < 0) return false;
    uint64_t hex = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) hex = hex * 16u + static_cast<uint64_t>(d);
    *value = Low32(hex);
    return true;
  }
  if (!IsDigit(*p)) return false;
  const char16_t* end = nullptr;
  uint64_t decimal = ReadDecimalDigits(p, &end);
  *value = Low32(negative ? 0u - decimal : decimal);
  return true;
}

int64_t Wtoi64(const char16_t* text) noexcept {
  if (text == nullptr) return 0;
  while (IsWtoiBlank(*text)) ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  const char16_t* end = nullptr;
  uint64_t value = ReadDecimalDigits(text, &end);
  return static_cast<int64_t>(negative ? 0u - value : value);
}

const char16_t* StrStrW(const char16_t* haystack, const char16_t* needle) noexcept {
  // As StrStrW: an empty needle finds nothing.
  if (haystack == nullptr || needle == nullptr || *needle == 0) return nullptr;
  for (; *haystack != 0; ++haystack) {
    if (*haystack != *needle) continue;
    const char16_t* h = haystack;
    const char16_t* n = needle;
    while (*n != 0 && *h == *n) ++h, ++n;
    if (*n == 0) return haystack;
    if (*h == 0) return nullptr;  // the rest of the haystack is shorter than the needle
  }
  return nullptr;
}

}  // namespace xt::platform
