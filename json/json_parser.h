// ParseJson: lenient JSON text (UTF-16) into a tree under a target node.
//
// Besides standard JSON the parser accepts single-quoted strings, unquoted keys, trailing commas, empty items
// ([1,,2]) and a bare scalar as the whole text; it refuses an empty key. It keeps the exact text of every number.
// It works with an explicit stack and never recurses, so nesting depth is limited only by memory.
//
// Not thread-safe: the caller holds the lock of the document the target belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_node.h"

namespace xt::json {

// ---------------------------------------------------------------------------------------------------------------------
// Result codes and options
// ---------------------------------------------------------------------------------------------------------------------
// The result of a parse. The values are the codes JsonDocument's Load and Parse report through their int32_t error
// code, so an enumerator compares with such a code as it is.
enum ParseResult : int32_t {
  kParseOk = 0,
  kParseNoInput = -2,         // no target, or no text at all (an empty view)
  kParseNoMemory = -3,        // an allocation or an insertion failed
  kParseBadStructure = -4,    // a container, key, quote or ":" where it is not allowed
  kParseUnclosed = -5,        // the text ended with containers still open
  kParseBadValue = -6,        // a token that is no value, a key without a value, ...
  kParseUnclosedString = -7,  // the text ended inside a quoted token
};

inline constexpr int32_t kDecodeUnicodeEscapes = 1;   // \uXXXX is decoded (otherwise kept as six characters)
inline constexpr int32_t kIgnoreStrayText = 2;        // characters outside every container are skipped

// ---------------------------------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------------------------------

// Parses `text` (read up to its first zero character; a view of size 0 is "no input") into `target`. The target is
// cleared first (its type code stays until a value or container is stored) and, on failure, cleared again, so
// nothing half-built survives. `errorPosition` (may be null) receives 0 on success and the character position where
// the parse stopped otherwise (the text's length + 1 for unclosed containers).
ParseResult ParseJson(JsonNode* target, std::u16string_view text, int32_t options, int32_t* errorPosition) noexcept;

// Decodes the escapes of `text` in place and returns the new length (the text is zero-terminated at it). \\ \/ \"
// keep the second character; \b \t \r \f become the control character; \n becomes CR LF after any character but CR
// (LF alone first or after a CR); \uXXXX with `decodeUnicode` becomes the unit (removed when it is 0); anything
// else, including a \u with fewer than four characters after it, stays as it is.
std::size_t UnescapeText(char16_t* text, std::size_t length, bool decodeUnicode) noexcept;

namespace detail {
// How a parse reads its tokens and where its tree's blocks come from. ParseJson takes the defaults; the tests and
// fuzz targets take the others, to check that every way gives the same result.
struct ParseMethod {
  // The fast path for standard tokens beside the general, character-by-character scan of the lenient grammar; off,
  // every token is read by the general scan: the same results by construction.
  bool fastPath = true;
  // By the text's length (an arena for all but short texts), always the pools, or always an arena.
  enum class Memory { ByLength, Pools, Arena } memory = Memory::ByLength;
};
ParseResult ParseJsonWith(JsonNode* target, std::u16string_view text, int32_t options, int32_t* errorPosition,
                          ParseMethod method) noexcept;
}  // namespace detail

}  // namespace xt::json
