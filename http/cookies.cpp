/*
 * Turns response header lines into a cookie jar and merges two jars into one. Both work on plain
 * text: a jar is split into pairs, handled as a list, and joined again with "; ". While merging,
 * two pairs count as the same cookie when CookieName gives the same bytes for both, so names
 * compare case-sensitively and values play no part.
 */
#include "http/cookies.h"

#include <new>
#include <string>
#include <vector>

#include "http/detail/text_search.h"
#include "http/text_routines.h"

namespace xt::http {

namespace {

// MergeCookies steps 1 and 2: trim, make a trailing ";" into "; ", split at "; ", drop an empty final piece.
std::vector<Text> JarPairs(std::string_view jar) {
  // "a=1; b=2;" becomes "a=1; b=2; " and splits into "a=1", "b=2" and an empty piece, which is
  // dropped. The pieces are views into this local string, so they are copied into Texts before it
  // goes.
  std::string text(detail::TrimView(jar));
  if (!text.empty() && text.back() == ';') text += ' ';
  std::vector<std::string_view> pieces = detail::Split(text, "; ");
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  std::vector<Text> pairs;
  pairs.reserve(pieces.size());
  for (std::string_view piece : pieces) pairs.emplace_back(piece);
  return pairs;
}

// Copies the stretches between matches. `word` must not be empty: Find would return `at` itself
// and the loop would not advance.
std::string RemoveFolded(std::string_view text, std::string_view word) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t found = detail::Find(text, word, at, true);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    at = found + word.size();
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

Text ParseSetCookies(std::string_view rawHeaders) noexcept {
  try {
    std::string jar;
    for (std::string_view line : detail::Split(rawHeaders, "\r\n")) {
      std::size_t separator = line.find(": ");
      if (separator == std::string_view::npos || line.substr(0, separator) != "Set-Cookie") continue;
      Text pair = line.find(';') != std::string_view::npos ? Trim(TextBetween(line, "Set-Cookie:", ";"))
                                                           : Trim(RemoveFolded(line, "Set-Cookie:"));
      jar.append(pair.view());
      jar.append("; ");
    }
    if (jar.size() >= 2) jar.resize(jar.size() - 2);
    return Text(jar);
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

Text MergeCookies(Text& sentJar, std::string_view returnedJar) noexcept {
  try {
    std::vector<Text> sent = JarPairs(sentJar.view());
    std::vector<Text> merged = JarPairs(returnedJar);
    for (const Text& pair : sent) {
      // The list grows as pairs are appended: of several sent pairs with one name only the first is taken.
      if (!CookieListHasName(merged, CookieName(pair.view()).view())) merged.push_back(pair);
    }
    std::string joined;
    bool first = true;
    for (const Text& pair : merged) {
      std::string_view p = pair.view();
      // This filter must come after the merge. With "a=1; b=2" sent and "a=deleted" returned, the
      // deleted pair first keeps a=1 out and is then skipped itself, leaving "b=2"; filtered
      // earlier, a=1 would come back.
      if (p.size() >= 8 && p.substr(p.size() - 8) == "=deleted") continue;
      if (!first) joined.append("; ");
      joined.append(p);
      first = false;
    }
    Text result = JoinUnique(joined, "; ");
    sentJar = result;
    return result;
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

Text CookieName(std::string_view pair) noexcept {
  std::size_t equals = pair.find('=');
  return Trim(equals == std::string_view::npos ? pair : pair.substr(0, equals));
}

bool CookieListHasName(std::span<const Text> pairs, std::string_view name) noexcept {
  for (const Text& pair : pairs) {
    if (CookieName(pair.view()) == name) return true;
  }
  return false;
}

}  // namespace xt::http
