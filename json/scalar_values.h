// Scalar values of nodes, internal to json/: number texts prepared before a node is changed, wide text blocks, and the
// setters that store a scalar through an operation's BlockCache. Not thread-safe, like the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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
