// Scalar values of nodes, internal to json/: number texts prepared before a node is changed, wide text blocks, and the
// setters that store a scalar through an operation's BlockCache. Not thread-safe, like the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/json_heap.h"
#include "json/json_node.h"

namespace xt::json::detail {

// ---------------------------------------------------------------------------------------------------------------------
// Number texts
// ---------------------------------------------------------------------------------------------------------------------
// The characters of a packed number text, by their four-bit code: the digits' and "+", "-" and "." are their
// characters' low four bits, "E" is 10 and "e" 12; 15 marks a character that has none.
extern const char kPackedChars[16];
// The four-bit code of a character, 15 for one that has none.
int PackedCode(unsigned c) noexcept;

// The n characters (at most kPackedNumberChars) of the node's packed number text, as units of the output: sixteen
// are stored at once, and eight more for a text past sixteen, so out[0, 16) must be writable, out[0, 24) when n is
// larger (what lies past n is no character).
#if defined(__SSE2__)
static_assert(offsetof(JsonNode, text) + 16 <= sizeof(JsonNode), "sixteen bytes from a node's text lie inside it");
inline __m128i LoadNodeText(const JsonNode* node) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(node->text));
}
#endif

template <class Unit>
inline void UnpackNumberText(const JsonNode* node, std::size_t n, Unit* out) noexcept {
#if defined(__SSE2__)
  // Sixteen bytes from the text on lie inside the node (the text's ten, then the value's); loaded straight from it.
  __m128i bytes = LoadNodeText(node);
  const __m128i nibble = _mm_set1_epi8(15);
  __m128i low = _mm_and_si128(bytes, nibble);
  __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  // Codes 0 to 9 are digits; "+", "-" and "." have their characters' low four bits; 10 is "E" and 12 "e".
  auto charsOf = [](__m128i codes) {
    __m128i digit = _mm_cmplt_epi8(codes, _mm_set1_epi8(10));
    __m128i chars = _mm_add_epi8(codes, _mm_or_si128(_mm_set1_epi8(0x20), _mm_and_si128(digit, _mm_set1_epi8(0x10))));
    chars = _mm_add_epi8(chars, _mm_and_si128(_mm_cmpeq_epi8(codes, _mm_set1_epi8(10)), _mm_set1_epi8(0x1B)));
    return _mm_add_epi8(chars, _mm_and_si128(_mm_cmpeq_epi8(codes, _mm_set1_epi8(12)), _mm_set1_epi8(0x39)));
  };
  __m128i first = charsOf(_mm_unpacklo_epi8(low, high));
  if constexpr (sizeof(Unit) == sizeof(char16_t)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(first, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(first, _mm_setzero_si128()));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
  }
  if (n > 16) {
    // The characters of the text's last two bytes (and of the zeros after them).
    __m128i rest = charsOf(_mm_unpackhi_epi8(low, high));
    if constexpr (sizeof(Unit) == sizeof(char16_t)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpacklo_epi8(rest, _mm_setzero_si128()));
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), rest);
    }
  }
#else
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<Unit>(kPackedChars[(node->text[k / 2] >> (4 * (k & 1))) & 0xF]);
#endif
}

std::size_t LongNumberBytes(std::size_t length) noexcept;
LongNumberText* LongTextOf(const JsonNode* node) noexcept;
// The node's number text block, if it has one, is freed; the node keeps no text.
void FreeNumberText(JsonNode* node, BlockCache& blocks) noexcept;

// A number text prepared before the node is cleared, so that a failed allocation leaves the node as it was.
struct PreparedText {
  std::string_view text;
  LongNumberText* block = nullptr;
  bool needsBlock = false;
};
bool PrepareText(std::string_view text, BlockCache& blocks, PreparedText* prepared) noexcept;
// Stores a prepared text in a node without text.
void ApplyText(JsonNode* node, const PreparedText& prepared) noexcept;

// Decimal text of an integer; returns its length (at most 20).
std::size_t FormatInteger(int64_t value, char* out) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Wide texts
// ---------------------------------------------------------------------------------------------------------------------
std::size_t WideStringBytes(std::size_t length) noexcept;
// A block holding the text (null for the empty text); null with *failed set when it cannot be allocated.
JsonString* NewWideString(BlockCache& blocks, std::u16string_view text, bool* failed) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Setting scalars
// ---------------------------------------------------------------------------------------------------------------------
// Each clears the node and stores the value (an empty number text means "made from the value"); false, with the node
// unchanged, when a block cannot be allocated.
bool SetIntegerWith(JsonNode* node, int64_t value, std::string_view text, BlockCache& blocks) noexcept;
bool SetRealWith(JsonNode* node, double value, std::string_view text, BlockCache& blocks) noexcept;
void SetBooleanWith(JsonNode* node, bool value, BlockCache& blocks) noexcept;
bool SetStringWith(JsonNode* node, std::u16string_view text, BlockCache& blocks) noexcept;

}  // namespace xt::json::detail
