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
// A parsed Real whose double is not stored: it is read from the node's number text (a standard token) each time it
// is needed, with the method the parser would have used, so every reader sees the same double (RealOf).
inline constexpr uint8_t kRealFromText = 0x80;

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

// A Real's double: the stored one, or the one its text reads as (kRealFromText).
double RealFromText(const JsonNode* node) noexcept;
inline double RealOf(const JsonNode* node) noexcept {
  return (node->tag & kRealFromText) != 0 ? RealFromText(node) : node->value.real;
}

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

// The hash of a key for the index of a large table: its first and its last four units (overlapping in a short key,
// so that a key of four to eight units takes no loop and no branch on its length), its length, and the units between
// four at a time; each word is mixed in by a multiplication.
inline uint32_t IndexHash(const char16_t* units, std::size_t n) noexcept {
  uint64_t first = 0;
  uint64_t last = 0;
  if (n >= 4) {
    std::memcpy(&first, units, sizeof first);
    std::memcpy(&last, units + n - 4, sizeof last);
  } else if (n >= 2) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, units, sizeof head);
    std::memcpy(&tail, units + n - 2, sizeof tail);
    first = head;
    last = tail;
  } else if (n == 1) {
    first = units[0];
  }
  uint64_t h = (first ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  h ^= (last + n) * 0x94D049BB133111EBull;
  for (std::size_t k = 4; k + 4 < n; k += 4) {
    uint64_t word;
    std::memcpy(&word, units + k, sizeof word);
    h = (h ^ (h >> 31) ^ word) * 0xBF58476D1CE4E5B9ull;
  }
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return static_cast<uint32_t>(h >> 32);
}
inline uint32_t IndexHash(std::u16string_view key) noexcept { return IndexHash(key.data(), key.size()); }

// The slot of an index of 2^bits slots where the probe for a hash starts.
inline uint32_t SlotOf(uint32_t hash, int32_t bits) noexcept { return (hash * 0x9E3779B1u) >> (32 - bits); }

// True when the key block holds exactly the key (null holds the empty key). Keys are short: compared in place, four
// units at a time (the last four overlapping), rather than through a call.
inline bool KeyMatches(const JsonString* own, std::u16string_view key) noexcept {
  if (own == nullptr) return key.empty();
  if (own->length != key.size()) return false;
  const char16_t* a = own->chars();
  const char16_t* b = key.data();
  std::size_t n = key.size();
  if (n >= 4 && n <= 8) {
    // The first and the last four units, overlapping: no loop.
    uint64_t x;
    uint64_t y;
    uint64_t u;
    uint64_t v;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    std::memcpy(&u, a + n - 4, sizeof u);
    std::memcpy(&v, b + n - 4, sizeof v);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  if (n > 8 && n <= 16) {
    // The first and the last eight units, overlapping, as four words: no loop.
    uint64_t w[4];
    uint64_t v[4];
    std::memcpy(w, a, 16);
    std::memcpy(w + 2, a + n - 8, 16);
    std::memcpy(v, b, 16);
    std::memcpy(v + 2, b + n - 8, 16);
    return ((w[0] ^ v[0]) | (w[1] ^ v[1]) | (w[2] ^ v[2]) | (w[3] ^ v[3])) == 0;
  }
  if (n >= 4) {
    for (std::size_t k = 0; k + 4 <= n; k += 4) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a + k, sizeof x);
      std::memcpy(&y, b + k, sizeof y);
      if (x != y) return false;
    }
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + n - 4, sizeof x);
    std::memcpy(&y, b + n - 4, sizeof y);
    return x == y;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The member of an Object with the key, `hash` its IndexHash (used only by an indexed table); null otherwise. The
// lookup every host call makes, inline: the probe, and the member's node fetched while its key is compared.
inline JsonNode* FindMemberHashed(const JsonNode* node, std::u16string_view key, uint32_t hash) noexcept {
  if (node == nullptr || (node->tag & kTypeMask) != static_cast<uint8_t>(JsonType::Object)) return nullptr;
  const MemberTable* table = node->value.members;
  if (table == nullptr) return nullptr;
  const MemberEntry* entries = table->entries();
  if (table->indexBits != 0) {
    const IndexSlot* index = table->index();
    uint32_t mask = (uint32_t{1} << table->indexBits) - 1;
    for (uint32_t slot = SlotOf(hash, table->indexBits);; slot = (slot + 1) & mask) {
      IndexSlot at = index[slot];
      if (at.entry == 0) return nullptr;
      if (at.hash != hash) continue;
      const MemberEntry& entry = entries[at.entry - 1];
      __builtin_prefetch(entry.node);
      if (KeyMatches(entry.key, key)) return entry.node;
    }
  }
  for (int32_t k = 0, n = table->count; k < n; ++k) {
    if (KeyMatches(entries[k].key, key)) return entries[k].node;
  }
  return nullptr;
}

// The same, the key hashed only when the table has an index.
inline JsonNode* FindMember(const JsonNode* node, std::u16string_view key) noexcept {
  if (node == nullptr || (node->tag & kTypeMask) != static_cast<uint8_t>(JsonType::Object)) return nullptr;
  const MemberTable* table = node->value.members;
  bool indexed = table != nullptr && table->indexBits != 0;
  return FindMemberHashed(node, key, indexed ? IndexHash(key) : 0);
}

// An Array's item at the index, or an Object's member at that position; null otherwise.
inline JsonNode* ChildAtIndex(const JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  uint8_t type = node->tag & kTypeMask;
  if (type == static_cast<uint8_t>(JsonType::Array)) {
    const NodeList* list = node->value.items;
    return (list != nullptr && index < list->count) ? list->items()[index] : nullptr;
  }
  if (type == static_cast<uint8_t>(JsonType::Object)) {
    const MemberTable* table = node->value.members;
    return (table != nullptr && index < table->count) ? table->entries()[index].node : nullptr;
  }
  return nullptr;
}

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
