// Text routines shared by the HTTP client, the cookie jar and the keyword responder.
//
// Texts are code page 936 byte strings. Positions count bytes from 1; searches compare bytes, and a case-insensitive
// search folds the byte values of the ASCII letters A-Z only (every other byte is compared as it is).
// A null or empty input is the empty text. Every result is a new Text owned by the caller; a result that cannot be
// allocated is the empty Text. Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "platform/text.h"

namespace xt::http {

// ---------------------------------------------------------------------------------------------------------------------
// Trimming and case
// ---------------------------------------------------------------------------------------------------------------------

// Removes ASCII spaces and full-width spaces (the code page 936 bytes A1 A1) at both ends; tabs and line breaks stay.
Text Trim(std::string_view text) noexcept;

// The first byte upper-cased when it is an ASCII letter; the rest unchanged.
Text CapitaliseFirst(std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Searching
// ---------------------------------------------------------------------------------------------------------------------

// The text strictly between the first `startMarker` found from `startPosition` (1-based; 0 or less counts as 1)
// and the first `endMarker` after it. In both markers "#引号" (code page 936) stands for a double quote. The empty
// Text when either marker is absent. An empty marker is found where the search starts.
Text TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int32_t startPosition = 1, bool caseInsensitive = false) noexcept;

// The text before the first occurrence of `marker`; the empty Text when it is absent.
Text TextBefore(std::string_view text, std::string_view marker) noexcept;

// Trim of everything after the first ":"; the empty Text when there is none.
Text TextAfterFirstColon(std::string_view text) noexcept;

// The 1-based position of the first element equal to `text` (exact bytes), or -1.
int32_t FindInList(std::span<const Text> list, std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Rewriting
// ---------------------------------------------------------------------------------------------------------------------

struct ReplacePair {
  std::string_view search{};       // empty: the pair leaves the text unchanged
  std::string_view replacement{};
};

struct ReplaceOptions {
  std::optional<int32_t> count{};          // replacements per pair; not given or negative: all
  std::optional<int32_t> startPosition{};  // 1-based; not given, 0 or negative: 1
  std::optional<bool> caseSensitive{};     // not given: false (ASCII letters folded)
};

// Applies the pairs one after another, each to the result of the previous one, each with the same options. Each pair
// runs once over the text, left to right, without overlaps; text before the start position is kept as it is.
// No pairs: a copy of the text.
Text MultiReplace(std::string_view text, std::span<const ReplacePair> pairs, const ReplaceOptions& options = {}) noexcept;
inline Text MultiReplace(std::string_view text, std::initializer_list<ReplacePair> pairs,
                         const ReplaceOptions& options = {}) noexcept {
  return MultiReplace(text, std::span<const ReplacePair>(pairs.begin(), pairs.size()), options);
}

// Splits `text` at `separator`, keeps each piece whose exact text has not occurred before, and joins the kept pieces
// with the separator (none after the last). An empty separator keeps the text whole.
Text JoinUnique(std::string_view text, std::string_view separator) noexcept;

// Rewrites header lines separated by CR LF: each line with a ":" gets its name (the text before the first ":") with
// the first letter of every "-"-separated piece upper-cased, the rest of the line unchanged; lines without ":" are
// dropped; the lines are joined with CR LF (none after the last).
Text NormaliseHeaderNames(std::string_view text) noexcept;

}  // namespace xt::http
