// Internals of the JSON tree shared by the library's units (parser, path lookup, writer, views): how a node keeps
// its text and parent, and the building blocks that work through one BlockCache per operation. Not part of the
// library's interface. Not thread-safe, like the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_heap.h"
#include "json/json_node.h"

namespace xt::json::detail {

// ---------------------------------------------------------------------------------------------------------------------
// Node layout
// ---------------------------------------------------------------------------------------------------------------------
inline constexpr uint8_t kTypeMask = 0x07;
inline constexpr uint8_t kInlineString = 0x08;  // a String whose units stand in the node, from `text` on
inline constexpr uint8_t kPackedNumber = 0x10;  // a number text packed four bits to a character
inline constexpr uint8_t kLongNumber = 0x20;    // a number text in a LongNumberText block (pointer at text + 2)

inline constexpr std::size_t kInlineStringUnits = 8;   // and a zero unit after them
inline constexpr std::size_t kRawNumberChars = 10;
inline constexpr std::size_t kPackedNumberChars = 20;

// Tables of up to this many entries are searched linearly; larger ones carry an index.
inline constexpr int32_t kLinearMembers = 8;

inline JsonNode* ParentOf(const JsonNode* node) noexcept {
#if defined(XT_JSON_COMPACT_REFERENCES)
  return static_cast<JsonNode*>(BlockAt(node->parentLink));
#else
  return node->parentLink;
#endif
}

inline void SetParent(JsonNode* node, const JsonNode* parent) noexcept {
#if defined(XT_JSON_COMPACT_REFERENCES)
  node->parentLink = BlockReference(parent);
#else
  node->parentLink = const_cast<JsonNode*>(parent);
#endif
}

inline bool IsInlineString(const JsonNode& node) noexcept { return (node.tag & kInlineString) != 0; }

// KeyHash: unit k contributes low × 31^(2k) + high × 31^(2k+1) = (low + 31 × high) × 961^k. Evaluated as two
// interleaved Horner chains (the even and the odd units, in powers of 961²), so that the multiplications of one
// unit do not wait for those of the one before.
inline int32_t KeyHashUnits(const char16_t* units, std::size_t n) noexcept {
  auto weight = [](char16_t c) { return (static_cast<uint32_t>(c) & 0xFFu) + (static_cast<uint32_t>(c) >> 8) * 31u; };
  constexpr uint32_t kSquare = 961u * 961u;
  uint32_t even = (n & 1) != 0 ? weight(units[n - 1]) : 0;
  uint32_t odd = 0;
  for (std::size_t j = n / 2; j-- > 0;) {
    even = even * kSquare + weight(units[2 * j]);
    odd = odd * kSquare + weight(units[2 * j + 1]);
  }
  return static_cast<int32_t>(even + 961u * odd);
}

// ---------------------------------------------------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------------------------------------------------
// A detached node of the type, without storage or text; null on failure.
JsonNode* AllocNode(BlockCache& blocks, JsonType type) noexcept;
// Frees the node and its subtree (the node is held by no container).
void FreeTree(JsonNode* node, BlockCache& blocks) noexcept;
// Frees the node's content; it keeps its type and parent.
void ClearContent(JsonNode* node, BlockCache& blocks) noexcept;

// On a node that has no text yet: the String's text, or the number text. False when a block cannot be allocated
// (the node is left without text).
bool StoreString(JsonNode* node, std::u16string_view text, BlockCache& blocks) noexcept;
bool StoreNumberText(JsonNode* node, std::string_view text, BlockCache& blocks) noexcept;
// The same from the UTF-16 units of a number token (all ASCII).
bool StoreNumberUnits(JsonNode* node, const char16_t* units, std::size_t n, BlockCache& blocks) noexcept;

// A key block (with its KeyHash); null for the empty key, or on failure with *failed set.
JsonString* NewKey(BlockCache& blocks, std::u16string_view key, int32_t hash, bool* failed) noexcept;
void FreeText(BlockCache& blocks, JsonString* text) noexcept;
inline std::u16string_view KeyView(const JsonString* key) noexcept { return key ? key->view() : std::u16string_view(); }
inline int32_t KeyHashOf(const JsonString* key) noexcept { return key ? key->hash : 0; }

// Storage of exactly `count` children for a container that has none. The children's parents are set already; the
// nodes (and, for an Object, the keys) belong to the container on success. An Object's later duplicates replace
// the earlier member in its place (the earlier member and the later key are freed). False when the storage cannot
// be allocated; nothing is taken then.
bool BuildArray(JsonNode* array, const MemberEntry* children, std::size_t count, BlockCache& blocks) noexcept;
bool BuildObject(JsonNode* object, const MemberEntry* members, std::size_t count, BlockCache& blocks) noexcept;

// PutMember with a key block made already (`key` may be null for the empty key): on success the block is the
// member's key, or freed when the key was there already; on failure the caller keeps both.
bool PutMemberKeyed(JsonNode* object, JsonString* key, JsonNode* member, BlockCache& blocks) noexcept;
// AppendItem through the operation's cache.
bool AppendItemCached(JsonNode* array, JsonNode* item, BlockCache& blocks) noexcept;

// The member's entry number in the table, or -1.
int32_t FindEntry(const MemberTable* table, std::u16string_view key, int32_t hash) noexcept;

// Moves the content of the detached `donor` into `target` (which keeps its place and parent) and frees the donor.
void MoveContent(JsonNode* target, JsonNode* donor, BlockCache& blocks) noexcept;

}  // namespace xt::json::detail
