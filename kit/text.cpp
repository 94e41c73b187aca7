#include "kit/text.h"

#include <new>

#include "platform/codepage936.h"
#include "platform/text_forms.h"
#include "platform/utf8.h"

namespace xt::kit {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
  } else {
    codePoint -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  }
}

// The range the second byte of a sequence must fall in, by its lead byte; this is what excludes the overlong forms,
// the surrogates and the values above U+10FFFF (Unicode's table of well-formed UTF-8).
struct LeadRule {
  int length;  // bytes of the sequence, 0 when the byte cannot start one
  unsigned char secondLow;
  unsigned char secondHigh;
};

constexpr LeadRule RuleOf(unsigned char lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

std::u16string DecodeUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t k = 0;
  while (k < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[k]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++k;
      continue;
    }
    LeadRule rule = RuleOf(lead);
    if (rule.length == 0) {
      out += kReplacement;
      ++k;
      continue;
    }
    char32_t codePoint = lead & (0x7F >> rule.length);
    // The maximal ill-formed part ends before the first byte that cannot continue the sequence; that byte starts
    // the next character.
    std::size_t used = 1;
    bool complete = true;
    for (; used < static_cast<std::size_t>(rule.length); ++used) {
      if (k + used >= utf8.size()) {
        complete = false;
        break;
      }
      auto next = static_cast<unsigned char>(utf8[k + used]);
      unsigned char low = used == 1 ? rule.secondLow : 0x80;
      unsigned char high = used == 1 ? rule.secondHigh : 0xBF;
      if (next < low || next > high) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (complete) {
      AppendUtf16(out, codePoint);
    } else {
      out += kReplacement;
    }
    k += used;
  }
  return out;
}

}  // namespace

Text GbkFromUtf16(std::u16string_view utf16) noexcept { return platform::GbkText(utf16); }

Text GbkFromUtf8(std::string_view utf8) noexcept {
  // Mostly ASCII texts (commands, URLs, numbers) convert without the wide detour.
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return Text(utf8);
  try {
    return platform::GbkText(DecodeUtf8(utf8));
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

std::u16string Utf16FromGbk(std::string_view gbk) noexcept {
  try {
    std::u16string wide(platform::GbkToWideLength(gbk.data(), gbk.size()), u'\0');
    wide.resize(platform::GbkToWide(gbk.data(), gbk.size(), wide.data()));
    return wide;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string Utf8FromGbk(std::string_view gbk) noexcept {
  try {
    return platform::Utf16ToUtf8(Utf16FromGbk(gbk));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::u16string Utf16FromUtf8(std::string_view utf8) noexcept {
  try {
    return DecodeUtf8(utf8);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string Utf8FromUtf16(std::u16string_view utf16) noexcept {
  try {
    return platform::Utf16ToUtf8(utf16);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::size_t BlankAt(std::string_view gbk) noexcept {
  if (!gbk.empty() && gbk[0] == ' ') return 1;
  if (gbk.size() >= 2 && gbk[0] == '\xA1' && gbk[1] == '\xA1') return 2;
  return 0;
}

std::string_view TrimBlanks(std::string_view gbk) noexcept {
  while (std::size_t blank = BlankAt(gbk)) gbk.remove_prefix(blank);
  // From the end a full-width space is only a blank when its first byte starts a character: A1 A1 A1 ends with the
  // second byte of a character A1 A1 and the lead A1 of nothing, so the text is walked rather than read backwards.
  std::size_t keep = 0;
  std::size_t at = 0;
  while (at < gbk.size()) {
    std::size_t blank = BlankAt(gbk.substr(at));
    if (blank != 0) {
      at += blank;
      continue;
    }
    // A lead byte (0x81 to 0xFE) and its trail are one character.
    auto c = static_cast<unsigned char>(gbk[at]);
    at += c >= 0x81 && c <= 0xFE && at + 1 < gbk.size() ? 2 : 1;
    keep = at;
  }
  return gbk.substr(0, keep);
}

TextIn::TextIn(std::u16string_view utf16) noexcept : converted_(true) {
  text_ = GbkFromUtf16(utf16);
  failed_ = text_.empty() && !utf16.empty();
}

}  // namespace xt::kit
