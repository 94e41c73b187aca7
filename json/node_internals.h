// Internals of the JSON tree shared by the library's units (parser, path lookup, writer, views): how a node keeps
// its text and parent, and the building blocks that work through one BlockCache per operation. Not part of the
// library's interface. Not thread-safe, like the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/arena.h"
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
inline constexpr uint8_t kOwnsArena = 0x40;     // an Array or Object whose tree lives in an Arena (pointer at text + 2)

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

// ---------------------------------------------------------------------------------------------------------------------
// Arenas
// ---------------------------------------------------------------------------------------------------------------------
// The arena a container owns (the one its parse filled it from), or null. A container has no number text, so the
// bytes that would hold one hold the arena's address.
inline Arena* OwnedArena(const JsonNode* node) noexcept {
  if ((node->tag & kOwnsArena) == 0) return nullptr;
  Arena* arena;
  std::memcpy(&arena, node->text + 2, sizeof arena);
  return arena;
}

inline void SetOwnedArena(JsonNode* node, Arena* arena) noexcept {
  std::memcpy(node->text + 2, &arena, sizeof arena);
  node->tag = static_cast<uint8_t>(arena != nullptr ? node->tag | kOwnsArena : node->tag & ~kOwnsArena);
}

// Every operation that changes a node calls this first: the arena the node's block lies in, and the one the node
// owns, are noted as edited, so that freeing their trees visits the nodes (the edit may link blocks of the pools in).
inline void NoteEdit(const JsonNode* node) noexcept {
  if (Arena* owned = OwnedArena(node)) owned->NoteEdit();
  if (Arena* home = Arena::Of(node)) home->NoteEdit();
}

// The hash of a key for the index of a large table: four units at a time, the last four overlapping, each step a
// multiplication that mixes the word in.
inline uint32_t IndexHash(const char16_t* units, std::size_t n) noexcept {
  uint64_t h = 0x9E3779B97F4A7C15ull * (static_cast<uint64_t>(n) + 1);
  uint64_t word = 0;
  if (n >= 4) {
    for (std::size_t k = 0; k + 4 < n; k += 4) {
      std::memcpy(&word, units + k, sizeof word);
      h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    std::memcpy(&word, units + n - 4, sizeof word);
  } else {
    for (std::size_t k = 0; k < n; ++k) word |= static_cast<uint64_t>(units[k]) << (16 * k);
  }
  h = (h ^ word) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}
inline uint32_t IndexHash(std::u16string_view key) noexcept { return IndexHash(key.data(), key.size()); }

// ---------------------------------------------------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------------------------------------------------
// A detached node of the type, without storage or text; null on failure.
inline JsonNode* AllocNode(BlockCache& blocks, JsonType type) noexcept {
  auto* node = static_cast<JsonNode*>(blocks.Alloc(sizeof(JsonNode)));
  if (node != nullptr) node->tag = static_cast<uint8_t>(type);
  return node;
}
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

// The bytes of a text block of `length` units.
inline std::size_t WideStringBytesFor(std::size_t length) noexcept { return sizeof(JsonString) + (length + 1) * 2; }
// A key block; null for the empty key, or on failure with *failed set.
JsonString* NewKey(BlockCache& blocks, std::u16string_view key, bool* failed) noexcept;
void FreeText(BlockCache& blocks, JsonString* text) noexcept;
// Frees a key block. A key in an arena may be shared by the members of several tables of its tree (the parser gives
// repeated keys one block), so it is left as it is: the arena's memory goes back whole.
inline void FreeKey(BlockCache& blocks, JsonString* key) noexcept {
  if (key != nullptr && !InArena(key, WideStringBytesFor(key->length))) FreeText(blocks, key);
}
inline std::u16string_view KeyView(const JsonString* key) noexcept { return key ? key->view() : std::u16string_view(); }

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

// The member's entry number in the table, or -1. The hashed form takes IndexHash(key), which only an indexed table
// needs.
int32_t FindEntry(const MemberTable* table, std::u16string_view key) noexcept;
int32_t FindEntryHashed(const MemberTable* table, std::u16string_view key, uint32_t hash) noexcept;

// Moves the content of the detached `donor` into `target` (which keeps its place and parent) and frees the donor.
void MoveContent(JsonNode* target, JsonNode* donor, BlockCache& blocks) noexcept;

}  // namespace xt::json::detail
