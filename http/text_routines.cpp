/*
 * Provides byte-level search, trim and split helpers and, on top of them, routines that cut,
 * replace and join code page 936 text. The helpers hand back positions or views into the caller's
 * text, which must outlive them; the public routines that give text copy it into a new Text. Those
 * that build temporary strings or vectors run inside Guarded, so running out of memory there gives
 * the empty Text, which a caller cannot tell from an empty result.
 */
#include "http/text_routines.h"

#include <new>
#include <string>
#include <vector>

#include "http/detail/text_search.h"
#include "platform/ascii_text.h"
#include "platform/codepage936.h"

namespace xt::http {

namespace detail {

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from, bool fold) noexcept {
  if (from > text.size()) return std::string_view::npos;
  if (!fold) return text.find(needle, from);
  // Answered before needle.front() is read, which an empty view does not allow.
  if (needle.empty()) return from;
  if (needle.size() > text.size()) return std::string_view::npos;
  const char first = platform::LowerAscii(needle.front());
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (platform::LowerAscii(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < needle.size() && platform::LowerAscii(text[i + k]) == platform::LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool ContainsFolded(std::string_view text, std::string_view needle) noexcept {
  return Find(text, needle, 0, true) != std::string_view::npos;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) noexcept {
  // Cutting the text to the prefix's length leaves position 0 as the one place where a match fits.
  return text.size() >= prefix.size() && Find(text.substr(0, prefix.size()), prefix, 0, true) == 0;
}

std::string_view TrimView(std::string_view text) noexcept {
  for (;;) {
    if (!text.empty() && text.front() == ' ') {
      text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '\xA1' && text[1] == '\xA1') {
      text.remove_prefix(2);
    } else {
      break;
    }
  }
  // The end is found walking characters from the front: the bytes A1 A1 at the end may be the trail byte of a
  // character and a lone byte after it, which are no full-width space.
  std::size_t keep = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == ' ') {
      i += 1;
    } else if (byte == 0xA1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA1) {
      i += 2;
    } else {
      // A lead byte takes the next byte with it, so `keep` ends on a character boundary. In B0 A1
      // A1 the first two bytes are one character and the last stands alone, so nothing is trimmed;
      // read from the end, A1 A1 would have looked like a full-width space.
      i += byte >= 0x81 && byte <= 0xFE && i + 1 < text.size() ? 2 : 1;
      keep = i;
    }
  }
  return text.substr(0, keep);
}

// Never returns an empty list: n separators make n + 1 pieces, so "a;" split at ";" gives "a" and
// an empty piece.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

}  // namespace detail

namespace {

using detail::Find;

// "#引号" in code page 936, converted once from the UTF-16 literal.
std::string_view QuoteWord() noexcept {
  static const std::string word = [] {
    static constexpr char16_t kWide[] = u"#引号";
    // Leaves out the terminating zero, which would otherwise become part of the word and keep it
    // from matching.
    constexpr std::size_t n = sizeof(kWide) / sizeof(kWide[0]) - 1;
    std::string out(platform::WideToGbkLength(kWide, n), '\0');
    platform::WideToGbk(kWide, n, out.data());
    return out;
  }();
  return word;
}

// Lets a marker ask for a double quote without containing one: id=#引号 becomes id=".
std::string ExpandQuoteWord(std::string_view marker) {
  std::string out;
  std::string_view word = QuoteWord();
  std::size_t start = 0;
  for (;;) {
    std::size_t at = marker.find(word, start);
    if (at == std::string_view::npos) break;
    out.append(marker.substr(start, at - start));
    out += '"';
    start = at + word.size();
  }
  out.append(marker.substr(start));
  return out;
}

// Runs `build` and turns an allocation failure inside it into the empty Text.
template <typename Build>
Text Guarded(Build build) noexcept {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

// Matches are sought in the original text, never in what was inserted, so a replacement may
// contain the search text: "aaa" with "a" to "aa" and a count of 2 gives "aaaaa". A negative count
// means no limit. An empty search text is turned away up front because the loop would not advance
// on it.
std::string ReplaceAll(std::string_view text, const ReplacePair& pair, std::size_t start, int32_t count, bool fold) {
  if (pair.search.empty() || start > text.size()) return std::string(text);
  std::string out(text.substr(0, start));
  std::size_t at = start;
  int32_t done = 0;
  while (count < 0 || done < count) {
    std::size_t found = Find(text, pair.search, at, fold);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(pair.replacement);
    at = found + pair.search.size();
    ++done;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

Text Trim(std::string_view text) noexcept { return Text(detail::TrimView(text)); }

Text CapitaliseFirst(std::string_view text) noexcept {
  Text out(text);
  if (!out.empty()) {
    char* first = const_cast<char*>(out.c_str());  // our own fresh copy
    // Lead bytes of double-byte characters lie outside a to z, so a text that begins with one
    // stays as it is.
    if (*first >= 'a' && *first <= 'z') *first = static_cast<char>(*first - 'a' + 'A');
  }
  return out;
}

Text TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int32_t startPosition, bool caseInsensitive) noexcept {
  return Guarded([&] {
    std::string start = ExpandQuoteWord(startMarker);
    std::string end = ExpandQuoteWord(endMarker);
    // Positions count from 1; zero and negative ones mean the start.
    std::size_t from = startPosition <= 1 ? 0 : static_cast<std::size_t>(startPosition) - 1;
    std::size_t s = Find(text, start, from, caseInsensitive);
    if (s == std::string_view::npos) return Text();
    // The end marker is sought behind the start marker: "a=1;b=2;" with "b=" and ";" matches at 4,
    // goes on at 6, stops at 7 and gives "2".
    std::size_t after = s + start.size();
    std::size_t e = Find(text, end, after, caseInsensitive);
    if (e == std::string_view::npos) return Text();
    return Text(text.substr(after, e - after));
  });
}

Text TextBefore(std::string_view text, std::string_view marker) noexcept {
  std::size_t at = text.find(marker);
  // A missing marker gives the empty Text, not the whole text.
  if (at == std::string_view::npos) return Text();
  return Text(text.substr(0, at));
}

Text TextAfterFirstColon(std::string_view text) noexcept {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Text();
  return Trim(text.substr(colon + 1));
}

int32_t FindInList(std::span<const Text> list, std::string_view text) noexcept {
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Positions are 1-based, so 0 is never returned.
    if (list[i].view() == text) return static_cast<int32_t>(i + 1);
  }
  return -1;
}

Text MultiReplace(std::string_view text, std::span<const ReplacePair> pairs, const ReplaceOptions& options) noexcept {
  return Guarded([&] {
    int32_t count = options.count.value_or(-1);
    int32_t position = options.startPosition.value_or(1);
    std::size_t start = position <= 1 ? 0 : static_cast<std::size_t>(position) - 1;
    bool fold = !options.caseSensitive.value_or(false);
    std::string current(text);
    // The pairs work in turn on the result so far: "a" to "b" followed by "b" to "c" turns "a"
    // into "c". Start and count apply afresh to each pair.
    for (const ReplacePair& pair : pairs) current = ReplaceAll(current, pair, start, count, fold);
    return Text(current);
  });
}

Text JoinUnique(std::string_view text, std::string_view separator) noexcept {
  return Guarded([&] {
    std::vector<std::string_view> kept;
    for (std::string_view piece : detail::Split(text, separator)) {
      bool seen = false;
      // First occurrences stay in their order: "a; b; a" becomes "a; b".
      for (std::string_view k : kept) seen = seen || k == piece;
      if (!seen) kept.push_back(piece);
    }
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) out.append(separator);
      out.append(kept[i]);
    }
    return Text(out);
  });
}

Text NormaliseHeaderNames(std::string_view text) noexcept {
  return Guarded([&] {
    std::string out;
    for (std::string_view line : detail::Split(text, "\r\n")) {
      std::size_t colon = line.find(':');
      // A line without a colon is dropped from the result, not passed through.
      if (colon == std::string_view::npos) continue;
      std::string_view name = line.substr(0, colon);
      std::size_t pieceStart = out.size();
      out.append(name);
      // Upper-case the first byte of the name and of every piece after a "-".
      bool first = true;
      for (std::size_t i = pieceStart; i < out.size(); ++i) {
        if (first && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
        // Decides about the byte that follows: "content-type" becomes "Content-Type". Letters are
        // never lowered, so "ACCEPT" stays.
        first = out[i] == '-';
      }
      out.append(line.substr(colon));
      out.append("\r\n");
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return Text(out);
  });
}

}  // namespace xt::http
