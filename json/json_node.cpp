/*
 * Builds, edits, copies, sorts, reads and frees JSON trees whose nodes, lists, tables, keys and
 * texts are blocks of a JsonHeap. The public functions check for null, open a BlockCache on the
 * node's heap and pass it down to the helpers, which flushes when the call returns. Setters
 * allocate what they need before they clear the old content, so a failed allocation leaves the old
 * value in place. Object members stand in order in one table, with a hash index behind them once
 * the table is large; whatever shifts members must rebuild that index. Freeing and copying walk by
 * parent links instead of recursion, so those links must be right.
 */
#include "json/json_node.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "json/node_internals.h"
#include "platform/number_text.h"
#include "platform/wide_text.h"

namespace xt::json {

using detail::kInlineString;
using detail::kLinearMembers;
using detail::kLongNumber;
using detail::kPackedNumber;
using detail::kTypeMask;
using detail::ParentOf;
using detail::SetParent;

// StoreNumberUnits gathers the codes in an integer and copies it into the node as bytes, while
// NumberText reads them back byte by byte, low half first. The two agree only when the lowest byte
// of the integer is stored first.
static_assert(std::endian::native == std::endian::little, "packed number texts are stored as little-endian words");

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------------------------------
std::size_t ListBytes(std::size_t capacity) noexcept { return sizeof(NodeList) + capacity * sizeof(JsonNode*); }

// Zero bits mean that the table has no index, not an index of one slot.
std::size_t IndexSlots(int32_t bits) noexcept { return bits == 0 ? 0 : std::size_t{1} << bits; }

// A table is one block: the header, then the entries, then the index slots. Allocation and release
// both compute its size here, because a block must be returned with the size it was allocated
// with.
std::size_t TableBytes(std::size_t capacity, int32_t indexBits) noexcept {
  return sizeof(MemberTable) + capacity * sizeof(MemberEntry) + IndexSlots(indexBits) * sizeof(IndexSlot);
}

// The size comes from the table's own fields, so capacity and indexBits may change only together
// with the block itself.
std::size_t TableBytesOf(const MemberTable* table) noexcept {
  return TableBytes(static_cast<std::size_t>(table->capacity), table->indexBits);
}

// The index size for a table of `capacity` entries: none up to the linear size, else room for a load of at most 3/4.
int32_t IndexBitsFor(std::size_t capacity) noexcept {
  // Up to this size a plain scan of the entries finds a key, and the table carries no index.
  if (capacity <= static_cast<std::size_t>(kLinearMembers)) return 0;
  // With a capacity of 23 this asks for 23 + 7 + 1 = 31 slots and gets 32; with 24 it asks for 33
  // and gets 64. Even a full table therefore keeps empty slots, which is what ends a probe for a
  // key that is not there.
  std::size_t want = capacity + capacity / 3 + 1;
  int32_t bits = 4;
  while ((std::size_t{1} << bits) < want) ++bits;
  return bits;
}

// The one unit beyond the length is never written. It stays zero from the zero-filled block and
// ends the text for platform calls that read up to a zero unit.
std::size_t WideStringBytes(std::size_t length) noexcept { return sizeof(JsonString) + (length + 1) * 2; }
// No byte is added for a terminator: readers of a long number text go by its stored length.
std::size_t LongNumberBytes(std::size_t length) noexcept { return sizeof(LongNumberText) + length; }

// The next capacity of a full list (capacity × 2 + 1), in size_t; 0 when the list cannot grow any more.
std::size_t GrownCapacity(int32_t capacity, int32_t count) noexcept {
  // Counts and capacities are int32_t, so a list this long cannot take another element.
  if (count >= INT32_MAX) return 0;
  // A capacity of 11 grows to 23, then to 47. Computing in size_t keeps the doubling from
  // overflowing int32_t.
  std::size_t grown = static_cast<std::size_t>(capacity) * 2 + 1;
  if (grown > static_cast<std::size_t>(INT32_MAX)) grown = static_cast<std::size_t>(INT32_MAX);
  // Refuses a capacity whose table would approach half the address range, so that the byte sizes
  // computed from it do not wrap on 32-bit builds. Lists share this limit although their elements
  // are smaller.
  if (grown > (SIZE_MAX / 2 - sizeof(MemberTable)) / (sizeof(MemberEntry) + 2 * sizeof(uint32_t))) return 0;
  return grown;
}

// The member count at which a table of `bucketCount` buckets grows (bucketCount × 0.75, truncated).
int32_t ThresholdFor(int32_t bucketCount) noexcept {
  // 11 buckets give 8.25, so 8; 23 give 17 and 47 give 35.
  double t = static_cast<double>(bucketCount) * 0.75;
  return t >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(t);
}

// The bucket count is only a number kept with the table: no bucket array exists, and lookups use
// the entries and the index. It grows by the same doubling plus one as the capacity, but on its
// own schedule.
bool GrowBuckets(int32_t* bucketCount) noexcept {
  // The largest count that may still double is 1073741823, which becomes exactly INT32_MAX.
  if (*bucketCount > (INT32_MAX - 1) / 2) return false;
  *bucketCount = *bucketCount * 2 + 1;
  return true;
}

// The bucket count a table starting with `start` buckets has after `count` members were put into it one by one.
bool BucketsAfter(int32_t start, int64_t count, int32_t* bucketCount) noexcept {
  // For 11 buckets and 20 members: 20 is above 8, so 23; above 17, so 47; not above 35, so 47 it
  // is. The strict comparison matches PrepareInsert, which grows when the count before the
  // insertion has reached the threshold: 8 members still have 11 buckets, the ninth brings 23.
  int32_t b = start;
  while (count > ThresholdFor(b)) {
    if (!GrowBuckets(&b)) return false;
  }
  *bucketCount = b;
  return true;
}

// The block comes zero-filled, so the count starts at 0 and the item slots are null. A capacity of
// 0 is kept as asked, which BuildArray and CopyShallow use for empty Arrays; the first append then
// grows it to 1. Only a negative capacity turns into the default.
NodeList* NewList(BlockCache& blocks, int32_t capacity) noexcept {
  if (capacity < 0) capacity = kDefaultCapacity;
  auto* list = static_cast<NodeList*>(blocks.Alloc(ListBytes(static_cast<std::size_t>(capacity))));
  if (list != nullptr) list->capacity = capacity;
  return list;
}

// The size is worked out from the stored capacity, which must still be the one the list was
// allocated with.
void FreeList(BlockCache& blocks, NodeList* list) noexcept {
  if (list != nullptr) blocks.Free(list, ListBytes(static_cast<std::size_t>(list->capacity)));
}

// bucketCount and capacity are independent: the first is only recorded, while the second sets how
// many entries the block holds and whether it gets an index. The count is 0 and the index empty
// because the block is zero-filled.
MemberTable* NewTable(BlockCache& blocks, int32_t bucketCount, int32_t capacity) noexcept {
  int32_t bits = IndexBitsFor(static_cast<std::size_t>(capacity));
  auto* table = static_cast<MemberTable*>(blocks.Alloc(TableBytes(static_cast<std::size_t>(capacity), bits)));
  if (table == nullptr) return nullptr;
  table->bucketCount = bucketCount;
  table->capacity = capacity;
  table->indexBits = bits;
  return table;
}

void FreeTable(BlockCache& blocks, MemberTable* table) noexcept {
  if (table != nullptr) blocks.Free(table, TableBytesOf(table));
}

// ---------------------------------------------------------------------------------------------------------------------
// The member index
// ---------------------------------------------------------------------------------------------------------------------
uint32_t SlotOf(int32_t hash, int32_t bits) noexcept {
  // KeyHash mixes short keys poorly in its low bits; a multiplicative step spreads them over the top bits.
  return (static_cast<uint32_t>(hash) * 0x9E3779B1u) >> (32 - bits);
}

// Enters one entry in the open-addressed index, stepping to the next free slot on a collision. The
// entry's key must already be in the table, as its hash is read from there. Duplicates are not
// looked for: callers have made sure that the key is new.
void IndexEntry(MemberTable* table, int32_t entry) noexcept {
  IndexSlot* index = table->index();
  uint32_t mask = (uint32_t{1} << table->indexBits) - 1;
  int32_t hash = detail::KeyHashOf(table->entries()[entry].key);
  uint32_t slot = SlotOf(hash, table->indexBits);
  while (index[slot].entry != 0) slot = (slot + 1) & mask;
  // Entry numbers are stored plus one, so that a zeroed slot means empty and entry 0 can still be
  // told from it.
  index[slot] = IndexSlot{hash, static_cast<uint32_t>(entry) + 1};
}

// Needed whenever entries change their positions, since the slots name entries by number. The
// index has no marker for deleted slots, so it is emptied and filled again rather than patched;
// the cost grows with the size of the table.
void RebuildIndex(MemberTable* table) noexcept {
  if (table->indexBits == 0) return;
  std::memset(static_cast<void*>(table->index()), 0, IndexSlots(table->indexBits) * sizeof(IndexSlot));
  for (int32_t k = 0; k < table->count; ++k) IndexEntry(table, k);
}

// Compares a stored key with a looked-up one, the cheap tests first: the hash and length rule out
// most mismatches before a character is read. `hash` must be the hash of `key`, or an existing key
// will be missed.
bool KeyMatches(const JsonString* own, std::u16string_view key, int32_t hash) noexcept {
  // The empty key is stored as a null block, so null matches exactly the empty text, whatever the
  // hash.
  if (own == nullptr) return key.empty();
  if (own->hash != hash || own->length != key.size()) return false;
  // Keys are short: compare in place, four units at a time (the last four overlapping), rather than through a call.
  const char16_t* a = own->chars();
  const char16_t* b = key.data();
  std::size_t n = key.size();
  if (n >= 4) {
    // For a key of 6 units this loop compares units 0 to 3, and the step after it compares units 2
    // to 5; the overlap spares a loop for the remainder. memcpy makes the 8-byte reads legal at
    // whatever alignment the texts have.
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
  // Only keys of one to three units get here with work to do.
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Number texts
// ---------------------------------------------------------------------------------------------------------------------
// Four bits per character for the characters numbers are written with; 15 marks a character that has none.
constexpr char kPackedChars[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '-', '+', 'e', 'E', 0};

struct PackedCodes {
  uint8_t code[128];
};

constexpr PackedCodes MakePackedCodes() {
  PackedCodes t{};
  for (auto& code : t.code) code = 15;
  // Stops before entry 15, the zero that fills up the table, so that a zero character keeps the
  // code 15 and counts as not packable.
  for (int k = 0; k < 15; ++k) t.code[static_cast<unsigned char>(kPackedChars[k])] = static_cast<uint8_t>(k);
  return t;
}

constexpr PackedCodes kPackedCodes = MakePackedCodes();

// The range check lets callers pass UTF-16 units as they are: from 128 on they have no code and
// must not index the table.
int PackedCode(unsigned c) noexcept { return c < 128 ? kPackedCodes.code[c] : 15; }

// The pointer to a long text lies among the node's text bytes, from the third on. It is moved with
// memcpy because those bytes are not a pointer object. Valid only while kLongNumber is set.
LongNumberText* LongTextOf(const JsonNode* node) noexcept {
  LongNumberText* text;
  std::memcpy(&text, node->text + 2, sizeof text);
  return text;
}

// The node's number text block, if it has one, is freed; the node keeps no text.
void FreeNumberText(JsonNode* node, BlockCache& blocks) noexcept {
  // Only long texts have a block of their own; raw and packed ones end with the bytes cleared
  // below.
  if ((node->tag & kLongNumber) != 0) {
    LongNumberText* text = LongTextOf(node);
    blocks.Free(text, LongNumberBytes(text->length));
  }
  // Drops the storage flags, kInlineString among them, and keeps the type. Code that has to tell
  // an inline string from a block must therefore look before this runs.
  node->tag = static_cast<uint8_t>(node->tag & kTypeMask);
  node->textLength = 0;
  // ApplyText merges packed codes into these bytes with OR, and an inline string takes its closing
  // zero unit from them, so they must be zero whenever a node has no text.
  std::memset(node->text, 0, sizeof node->text);
}

// A number text prepared before the node is cleared, so that a failed allocation leaves the node as it was.
struct PreparedText {
  // A view of the caller's characters, not a copy. Texts that fit in the node are read from here
  // only in ApplyText, after the node was cleared, so they must stay unchanged until then.
  std::string_view text;
  LongNumberText* block = nullptr;
  bool needsBlock = false;
};

// True when the text fits in the node at four bits per character. One character outside the
// sixteen-entry table, or one too many, sends the text to a block.
bool Packable(std::string_view text) noexcept {
  if (text.size() > detail::kPackedNumberChars) return false;
  for (char c : text) {
    if (PackedCode(static_cast<unsigned char>(c)) == 15) return false;
  }
  return true;
}

// Picks the storage by length and content: raw bytes in the node, packed codes in the node, or a
// block of its own. Only the last allocates, so only it can fail, and then nothing is left to
// release. The block belongs to nobody until ApplyText puts it in a node.
bool PrepareText(std::string_view text, BlockCache& blocks, PreparedText* prepared) noexcept {
  prepared->text = text;
  if (text.size() <= detail::kRawNumberChars || Packable(text)) return true;
  // The block stores its length in 32 bits; the margin leaves room for the header.
  if (text.size() > UINT32_MAX - 64) return false;
  auto* block = static_cast<LongNumberText*>(blocks.Alloc(LongNumberBytes(text.size())));
  if (block == nullptr) return false;
  block->length = static_cast<uint32_t>(text.size());
  std::memcpy(block->chars(), text.data(), text.size());
  prepared->block = block;
  prepared->needsBlock = true;
  return true;
}

// Stores a prepared text in a node without text.
void ApplyText(JsonNode* node, const PreparedText& prepared) noexcept {
  std::string_view text = prepared.text;
  if (prepared.needsBlock) {
    std::memcpy(node->text + 2, &prepared.block, sizeof prepared.block);
    node->tag = static_cast<uint8_t>(node->tag | kLongNumber);
    // The length of a long text is kept in its block, so the node's own length stays 0.
    node->textLength = 0;
  } else if (text.size() <= detail::kRawNumberChars) {
    std::memcpy(node->text, text.data(), text.size());
    node->textLength = static_cast<uint8_t>(text.size());
  } else {
    // Two characters share a byte, the first in the low half. "-1" has the codes 11 and 1 and
    // becomes the byte 0x1B.
    for (std::size_t k = 0; k < text.size(); ++k) {
      auto code = static_cast<uint8_t>(PackedCode(static_cast<unsigned char>(text[k])));
      node->text[k / 2] = static_cast<uint8_t>(node->text[k / 2] | (code << (4 * (k & 1))));
    }
    node->tag = static_cast<uint8_t>(node->tag | kPackedNumber);
    node->textLength = static_cast<uint8_t>(text.size());
  }
}

// Decimal text of an integer; returns its length (at most 20).
std::size_t FormatInteger(int64_t value, char* out) noexcept {
  char digits[24];
  std::size_t n = 0;
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 9223372036854775808
  // does not fit in an int64_t.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    // The digits come out lowest first and are copied back in reverse below. The do loop runs at
    // least once, so 0 gives "0".
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// ---------------------------------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------------------------------
JsonString* NewWideString(BlockCache& blocks, std::u16string_view text, bool* failed) noexcept {
  *failed = false;
  // An empty text has no block and is no failure. That makes null ambiguous, which is why failure
  // is reported through *failed.
  if (text.empty()) return nullptr;
  // The first bound keeps the byte size from wrapping on 32-bit builds, the second keeps the
  // length within its 32-bit field.
  if (text.size() > (SIZE_MAX / 2) - 64 || text.size() > UINT32_MAX - 1) {
    *failed = true;
    return nullptr;
  }
  auto* block = static_cast<JsonString*>(blocks.Alloc(WideStringBytes(text.size())));
  if (block == nullptr) {
    *failed = true;
    return nullptr;
  }
  block->length = static_cast<uint32_t>(text.size());
  std::memcpy(block->chars(), text.data(), text.size() * 2);
  return block;
}

// ---------------------------------------------------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------------------------------------------------
bool HasChildren(const JsonNode* node) noexcept {
  switch (TypeOf(*node)) {
    case JsonType::Array: return node->value.items != nullptr && node->value.items->count != 0;
    case JsonType::Object: return node->value.members != nullptr && node->value.members->count != 0;
    default: return false;
  }
}

// Removes and returns the last child of a container that is being torn down (its key is freed on the way), or null
// when it has none left. The index is not kept up to date: the whole table goes next.
JsonNode* PopLastChild(JsonNode* node, BlockCache& blocks) noexcept {
  // The last child is taken because that needs no shifting, so emptying a container costs time in
  // proportion to its children.
  switch (TypeOf(*node)) {
    case JsonType::Array: {
      NodeList* list = node->value.items;
      if (list == nullptr || list->count == 0) return nullptr;
      JsonNode* child = list->items()[--list->count];
      list->items()[list->count] = nullptr;
      return child;
    }
    case JsonType::Object: {
      MemberTable* table = node->value.members;
      if (table == nullptr || table->count == 0) return nullptr;
      MemberEntry& entry = table->entries()[--table->count];
      JsonNode* child = entry.node;
      // The key belongs to the entry rather than to the child node, so it is freed here; the
      // caller gets only the node.
      detail::FreeText(blocks, entry.key);
      entry = MemberEntry{nullptr, nullptr};
      return child;
    }
    default:
      return nullptr;
  }
}

// Frees the blocks a node owns directly once its children are gone, and empties its value and text.
void FreeOwnBlocks(JsonNode* node, BlockCache& blocks) noexcept {
  switch (TypeOf(*node)) {
    case JsonType::String:
      // An inline string keeps its characters in the node, so value.string is no pointer to free.
      // This test must come before FreeNumberText, which removes the flag.
      if (!detail::IsInlineString(*node)) detail::FreeText(blocks, node->value.string);
      break;
    case JsonType::Array:
      FreeList(blocks, node->value.items);
      break;
    case JsonType::Object:
      FreeTable(blocks, node->value.members);
      break;
    default:
      break;
  }
  // Zeroes the pointer just freed, so that a container that is kept reads as empty and a second
  // clearing finds nothing to free. The type stays: a cleared Array is still an Array, now without
  // a list.
  node->value.integer = 0;
  FreeNumberText(node, blocks);
}

// Frees everything below `top` without recursion and without allocation: the walk goes down through the last
// remaining child that has children of its own and back up through the parent links, popping each child from its
// container as it goes; childless children are freed on the spot.
void ReleaseSubtree(JsonNode* top, BlockCache& blocks) noexcept {
  // For [[1,2],3] the walk frees 3, steps into [1,2], frees 2 and 1, then the inner list and node,
  // climbs back and frees the outer list. Stack use does not grow with the depth of the tree.
  // `top` itself survives, with its type and parent link but without content.
  JsonNode* node = top;
  for (;;) {
    JsonNode* child = PopLastChild(node, blocks);
    if (child != nullptr) {
      // A child with children becomes the current node. It has already left its container, and
      // only its parent link leads back.
      if (HasChildren(child)) {
        node = child;
      } else {
        FreeOwnBlocks(child, blocks);
        blocks.Free(child, sizeof(JsonNode));
      }
      continue;
    }
    FreeOwnBlocks(node, blocks);
    if (node == top) return;
    // The parent must be read before the node is freed. A wrong link in the tree would send the
    // walk to the wrong container here.
    JsonNode* up = ParentOf(node);
    blocks.Free(node, sizeof(JsonNode));
    node = up;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------------------------------------
MemberTable* TableOf(const JsonNode* node) noexcept {
  // Null stands both for a node that is no Object and for an Object without storage, so callers
  // treat the two alike.
  return (node != nullptr && TypeOf(*node) == JsonType::Object) ? node->value.members : nullptr;
}

// Makes room for one more member: a larger block when the table is full (its index rebuilt), and the logical growth
// of the buckets when the count has reached the threshold. All allocations happen before anything changes; false
// leaves the table as it was.
bool PrepareInsert(JsonNode* node, BlockCache& blocks) noexcept {
  MemberTable* table = node->value.members;
  int32_t count = table->count;
  int32_t newBucketCount = table->bucketCount;
  // The buckets and the block grow independently. With 11 buckets the threshold is 8, so the ninth
  // member raises the count to 23 even while the block has free entries. The new count waits in a
  // local variable until nothing can fail any more.
  if (count >= ThresholdFor(table->bucketCount) && !GrowBuckets(&newBucketCount)) return false;
  if (count == table->capacity) {
    std::size_t capacity = GrownCapacity(table->capacity, count);
    if (capacity == 0) return false;
    int32_t bits = IndexBitsFor(capacity);
    auto* grown = static_cast<MemberTable*>(blocks.Alloc(TableBytes(capacity, bits)));
    if (grown == nullptr) return false;
    *grown = *table;
    std::memcpy(static_cast<void*>(grown->entries()), table->entries(),
                static_cast<std::size_t>(count) * sizeof(MemberEntry));
    // The header was copied from the old table, so its capacity and index size must be replaced
    // before the index is rebuilt; the index is located and measured by them.
    grown->capacity = static_cast<int32_t>(capacity);
    grown->indexBits = bits;
    RebuildIndex(grown);
    // Frees by the old table's own fields, which were left untouched for this.
    FreeTable(blocks, table);
    table = grown;
    node->value.members = table;
  }
  table->bucketCount = newBucketCount;
  return true;
}

// Puts a member whose key is new at `position` of the order; the table has room (PrepareInsert succeeded).
void LinkNewMember(JsonNode* node, int32_t position, JsonString* key, JsonNode* member) noexcept {
  MemberTable* table = node->value.members;
  MemberEntry* entries = table->entries();
  int32_t count = table->count;
  // Moves the later members up by one; memmove because the ranges overlap.
  if (position < count) {
    std::memmove(static_cast<void*>(entries + position + 1), entries + position,
                 static_cast<std::size_t>(count - position) * sizeof(MemberEntry));
  }
  entries[position] = MemberEntry{member, key};
  ++table->count;
  if (table->indexBits != 0) {
    // An appended member leaves the other numbers alone and needs one new slot. An insertion
    // further up renumbers each member after it, so the slots naming them would point at the wrong
    // entries without a rebuild.
    if (position == count) IndexEntry(table, position);
    else RebuildIndex(table);
  }
  SetParent(member, node);
}

bool EnsureObjectStorage(JsonNode* node, BlockCache& blocks) noexcept;
bool MakeObjectWith(JsonNode* node, int32_t bucketCount, BlockCache& blocks) noexcept;
bool MakeArrayWith(JsonNode* node, int32_t capacity, BlockCache& blocks) noexcept;

// The shared body of PutMember and InsertMember (position < 0: append). `ownKey`, when given, is a key block for
// `key` made by the caller, used for a new key and freed when the key is there already.
bool PlaceMember(JsonNode* node, int64_t position, std::u16string_view key, int32_t hash, JsonString* ownKey,
                 bool haveKey, JsonNode* member, BlockCache& blocks) noexcept {
  if (node == nullptr || member == nullptr) return false;
  // A node that is not an Object loses its old content here and becomes an empty one. On success
  // the Object owns `member`; on failure the caller still does, together with `ownKey`.
  if (!EnsureObjectStorage(node, blocks)) return false;
  MemberTable* table = node->value.members;
  // The search comes before the position is looked at: when the key exists, its member is replaced
  // where it stands, whatever position was asked for.
  int32_t index = detail::FindEntry(table, key, hash);
  if (index >= 0) {
    // The new member takes the old one's place in the order and its key; the old member and its subtree go.
    MemberEntry& entry = table->entries()[index];
    JsonNode* old = entry.node;
    entry.node = member;
    SetParent(member, node);
    SetParent(old, nullptr);
    if (haveKey) detail::FreeText(blocks, ownKey);
    detail::FreeTree(old, blocks);
    return true;
  }
  int64_t count = table->count;
  if (position < 0) position = count;  // append
  if (position > count) return false;
  JsonString* newKey = ownKey;
  // `haveKey` is tested rather than `ownKey`, since a caller's empty key is a null block too.
  if (!haveKey) {
    bool failed = false;
    newKey = detail::NewKey(blocks, key, hash, &failed);
    if (failed) return false;
  }
  if (!PrepareInsert(node, blocks)) {
    // Only a key made in this call is freed here; one handed in goes back to the caller with the
    // failure.
    if (!haveKey) detail::FreeText(blocks, newKey);
    return false;
  }
  LinkNewMember(node, static_cast<int32_t>(position), newKey, member);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------------------------------------------------
bool MakeObjectWith(JsonNode* node, int32_t bucketCount, BlockCache& blocks) noexcept {
  if (bucketCount <= 0) bucketCount = kDefaultBuckets;
  // The table starts with the default capacity whatever bucket count is asked for, as that count
  // reserves no memory.
  MemberTable* table = NewTable(blocks, bucketCount, kDefaultCapacity);
  if (table == nullptr) return false;
  // Clearing waits until the table exists. Before this line a failure leaves the node as it was;
  // after it nothing can fail.
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(JsonType::Object);
  node->value.members = table;
  return true;
}

// Allocates the list first and then clears the node, like MakeObjectWith. Here 0 also means the
// default capacity, whereas NewList would keep it.
bool MakeArrayWith(JsonNode* node, int32_t capacity, BlockCache& blocks) noexcept {
  if (capacity <= 0) capacity = kDefaultCapacity;
  NodeList* list = NewList(blocks, capacity);
  if (list == nullptr) return false;
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(JsonType::Array);
  node->value.items = list;
  return true;
}

// Makes the node an Object with storage when it is not one (content freed) or has none; false on failure, with the
// node unchanged.
bool EnsureObjectStorage(JsonNode* node, BlockCache& blocks) noexcept {
  if (TypeOf(*node) == JsonType::Object && node->value.members != nullptr) return true;
  if (TypeOf(*node) != JsonType::Object) return MakeObjectWith(node, kDefaultBuckets, blocks);
  // An Object without a table, as left by clearing, only needs storage: it has no content to free,
  // and its type is already right.
  MemberTable* table = NewTable(blocks, kDefaultBuckets, kDefaultCapacity);
  if (table == nullptr) return false;
  node->value.members = table;
  return true;
}

// Has the same three cases as EnsureObjectStorage: ready as it is, an Array without a list, or
// another type whose content is dropped. After success value.items is not null, which ReserveItems
// relies on.
bool EnsureArrayStorage(JsonNode* node, BlockCache& blocks) noexcept {
  if (TypeOf(*node) == JsonType::Array && node->value.items != nullptr) return true;
  if (TypeOf(*node) != JsonType::Array) return MakeArrayWith(node, kDefaultCapacity, blocks);
  NodeList* list = NewList(blocks, kDefaultCapacity);
  if (list == nullptr) return false;
  node->value.items = list;
  return true;
}

// Makes room for `extra` more items; false leaves the list as it was.
bool ReserveItems(JsonNode* node, int64_t extra, BlockCache& blocks) noexcept {
  NodeList* list = node->value.items;
  // The sum is formed in 64 bits, so it can be compared with INT32_MAX before it is narrowed.
  int64_t needed = static_cast<int64_t>(list->count) + extra;
  if (needed <= list->capacity) return true;
  if (needed > INT32_MAX) return false;
  std::size_t capacity = GrownCapacity(list->capacity, list->count);
  if (capacity == 0) return false;
  // Growth usually follows the doubling, but a large request gets exactly what it needs: a full
  // list of 11 grows to 23 for one more item and to 51 for 40 more.
  if (static_cast<int64_t>(capacity) < needed) capacity = static_cast<std::size_t>(needed);
  auto* grown = static_cast<NodeList*>(blocks.Alloc(ListBytes(capacity)));
  if (grown == nullptr) return false;
  // Copies the header and the used items in one piece. The copied capacity is the old one and must
  // be corrected on the next line, or the block would later be freed with the wrong size.
  std::memcpy(static_cast<void*>(grown), list, ListBytes(static_cast<std::size_t>(list->count)));
  grown->capacity = static_cast<int32_t>(capacity);
  FreeList(blocks, list);
  // The list has moved, so NodeList pointers that callers read before the call must be read again.
  node->value.items = grown;
  return true;
}

// Clears the node and stores a scalar of the type with a prepared number text.
void StoreScalar(JsonNode* node, JsonType type, JsonNode::Value value, const PreparedText& text,
                 BlockCache& blocks) noexcept {
  // Must come before ApplyText, which expects zeroed text bytes and no storage flags.
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(type);
  node->value = value;
  ApplyText(node, text);
}

// A text that is given is stored as it stands, without being compared with the value, so a number
// can keep the spelling it was written with. An empty one is replaced by the decimal digits of the
// value.
bool SetIntegerWith(JsonNode* node, int64_t value, std::string_view text, BlockCache& blocks) noexcept {
  char generated[24];
  if (text.empty()) text = std::string_view(generated, FormatInteger(value, generated));
  PreparedText prepared;
  if (!PrepareText(text, blocks, &prepared)) return false;
  JsonNode::Value v;
  v.integer = value;
  StoreScalar(node, JsonType::Integer, v, prepared, blocks);
  return true;
}

bool SetRealWith(JsonNode* node, double value, std::string_view text, BlockCache& blocks) noexcept {
  char generated[platform::kRealTextMax];
  // Without a text the number is formatted here. The buffer lives until the end of the function,
  // past the point where ApplyText reads it.
  if (text.empty()) text = std::string_view(generated, platform::FormatRealG13(value, generated));
  PreparedText prepared;
  if (!PrepareText(text, blocks, &prepared)) return false;
  JsonNode::Value v;
  v.real = value;
  StoreScalar(node, JsonType::Real, v, prepared, blocks);
  return true;
}

void SetBooleanWith(JsonNode* node, bool value, BlockCache& blocks) noexcept {
  PreparedText prepared;
  PrepareText(value ? "true" : "false", blocks, &prepared);  // inside the node: cannot fail
  JsonNode::Value v;
  // Clears the whole union before the smaller boolean is set, so that no undefined bytes are
  // copied into the node.
  v.integer = 0;
  v.boolean = value ? 1 : 0;
  StoreScalar(node, JsonType::Boolean, v, prepared, blocks);
}

bool SetStringWith(JsonNode* node, std::u16string_view text, BlockCache& blocks) noexcept {
  JsonString* copy = nullptr;
  if (text.size() > detail::kInlineStringUnits) {
    bool failed = false;
    // The block is made before the node is cleared, so a failure leaves the old value in place.
    copy = NewWideString(blocks, text, &failed);
    if (failed) return false;
  }
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(JsonType::String);
  if (copy != nullptr) {
    node->value.string = copy;
  } else if (!text.empty()) {
    // A short text sits in the node's own text bytes, with its length counted in UTF-16 units. An
    // empty one gets neither the flag nor a block, and StringValue reads that as empty.
    node->tag = static_cast<uint8_t>(node->tag | kInlineString);
    node->textLength = static_cast<uint8_t>(text.size());
    std::memcpy(node->text, text.data(), text.size() * sizeof(char16_t));
  }
  return true;
}

// A copy of the node's own value: scalars whole, containers empty with room for the source's children.
JsonNode* CopyShallow(const JsonNode* source, BlockCache& blocks) noexcept {
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node == nullptr) return nullptr;
  bool ok = true;
  switch (TypeOf(*source)) {
    case JsonType::Null: break;
    // The empty text makes the setter format the number anew: the copy takes over the value, not
    // the source's spelling.
    case JsonType::Real: ok = SetRealWith(node, source->value.real, {}, blocks); break;
    case JsonType::Integer: ok = SetIntegerWith(node, source->value.integer, {}, blocks); break;
    case JsonType::Boolean: SetBooleanWith(node, source->value.boolean != 0, blocks); break;
    case JsonType::String: ok = SetStringWith(node, StringValue(source), blocks); break;
    case JsonType::Array: {
      // The list has room for exactly the source's children, and CopyNode fills it without
      // checking the capacity.
      NodeList* list = NewList(blocks, ChildCount(source));
      ok = list != nullptr;
      node->tag = static_cast<uint8_t>(JsonType::Array);
      node->value.items = list;
      break;
    }
    case JsonType::Object: {
      // A new Object's table holds 11 buckets and grows as the members are put in: the copy's ends as that.
      int32_t count = ChildCount(source);
      int32_t buckets = kDefaultBuckets;
      // The buckets come from the member count, not from the source's own bucket count: 20 members
      // give 47 even if the source was made with more.
      MemberTable* table = BucketsAfter(kDefaultBuckets, count, &buckets) ? NewTable(blocks, buckets, count) : nullptr;
      ok = table != nullptr;
      node->tag = static_cast<uint8_t>(JsonType::Object);
      node->value.members = table;
      break;
    }
    default: ok = false; break;
  }
  // A container branch may have stored a null list or table by now. FreeTree accepts that, so one
  // exit serves every failure.
  if (!ok) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Internals shared by the library's units
// ---------------------------------------------------------------------------------------------------------------------
namespace detail {

// The zero-filled block is already a complete empty node: no parent, no text, a zero value. Only
// the type has to be set, and an Array or Object made this way has no storage yet.
JsonNode* AllocNode(BlockCache& blocks, JsonType type) noexcept {
  auto* node = static_cast<JsonNode*>(blocks.Alloc(sizeof(JsonNode)));
  if (node != nullptr) node->tag = static_cast<uint8_t>(type);
  return node;
}

// Frees the node with everything below it. It does not touch the parent, so a node that sits in a
// container must be taken out of it first, or the container keeps a pointer to freed memory.
void FreeTree(JsonNode* node, BlockCache& blocks) noexcept {
  if (node == nullptr) return;
  ReleaseSubtree(node, blocks);
  blocks.Free(node, sizeof(JsonNode));
}

// Keeps the node, its type and its parent link, and drops its storage flags. Callers that want
// another type set the tag afterwards.
void ClearContent(JsonNode* node, BlockCache& blocks) noexcept { ReleaseSubtree(node, blocks); }

// For a fresh String node: nothing old is freed, and the flag is merely added to the tag.
// SetStringWith is the one for nodes that may have content. On failure the node remains an empty
// String.
bool StoreString(JsonNode* node, std::u16string_view text, BlockCache& blocks) noexcept {
  if (text.empty()) return true;
  if (text.size() <= kInlineStringUnits) {
    node->tag = static_cast<uint8_t>(node->tag | kInlineString);
    node->textLength = static_cast<uint8_t>(text.size());
    std::memcpy(node->text, text.data(), text.size() * sizeof(char16_t));
    return true;
  }
  bool failed = false;
  node->value.string = NewWideString(blocks, text, &failed);
  return !failed;
}

// Adds a text to a node that has none and leaves its type and value alone; an earlier text is not
// freed here.
bool StoreNumberText(JsonNode* node, std::string_view text, BlockCache& blocks) noexcept {
  PreparedText prepared;
  if (!PrepareText(text, blocks, &prepared)) return false;
  ApplyText(node, prepared);
  return true;
}

// Takes the number as UTF-16 units, sparing most numbers the narrow copy and the second pass over
// their characters. Units are cut down to one byte, so they must be ASCII for the text to be kept
// faithfully. The node must not have a text yet.
bool StoreNumberUnits(JsonNode* node, const char16_t* units, std::size_t n, BlockCache& blocks) noexcept {
  if (n <= kRawNumberChars) {
    for (std::size_t k = 0; k < n; ++k) node->text[k] = static_cast<uint8_t>(units[k]);
    node->textLength = static_cast<uint8_t>(n);
    return true;
  }
  if (n <= kPackedNumberChars) {
    // The codes gather in registers (the first 16 in `low`, the rest in `high`) and are stored once.
    uint64_t low = 0;
    uint32_t high = 0;
    unsigned any = 0;
    for (std::size_t k = 0; k < n; ++k) {
      auto code = static_cast<unsigned>(PackedCode(units[k]));
      any |= code + 1;  // 16 marks a character without a code
      if (k < 16) low |= static_cast<uint64_t>(code) << (4 * k);
      else high |= code << (4 * (k - 16));
    }
    if ((any & 16) == 0) {
      // The 16 codes in `low` fill the first eight bytes and the rest go into the ninth and tenth,
      // giving the same layout as the loop in ApplyText, so NumberText need not know which of the
      // two stored them.
      std::memcpy(node->text, &low, sizeof low);
      node->text[8] = static_cast<uint8_t>(high);
      node->text[9] = static_cast<uint8_t>(high >> 8);
      node->tag = static_cast<uint8_t>(node->tag | kPackedNumber);
      node->textLength = static_cast<uint8_t>(n);
      return true;
    }
  }
  // Reached by texts too long to pack and by those with a character that has no code. Up to 64
  // characters are narrowed on the stack, longer ones in a temporary block that is returned to the
  // cache below.
  char small[64];
  char* narrow = n <= sizeof small ? small : static_cast<char*>(blocks.Alloc(n));
  if (narrow == nullptr) return false;
  for (std::size_t k = 0; k < n; ++k) narrow[k] = static_cast<char>(units[k]);
  bool stored = StoreNumberText(node, std::string_view(narrow, n), blocks);
  if (narrow != small) blocks.Free(narrow, n);
  return stored;
}

// The hash is stored with the key, so that lookups and index rebuilds need not compute it again.
// An empty key gives null with *failed false.
JsonString* NewKey(BlockCache& blocks, std::u16string_view key, int32_t hash, bool* failed) noexcept {
  JsonString* block = NewWideString(blocks, key, failed);
  if (block != nullptr) block->hash = hash;
  return block;
}

// The stored length gives the block's size, so it must never be changed after allocation. Null,
// the empty text, is ignored.
void FreeText(BlockCache& blocks, JsonString* text) noexcept {
  if (text != nullptr) blocks.Free(text, WideStringBytes(text->length));
}

// Returns the entry's position in member order, or -1. The table must not be null. With an index
// it probes from the key's home slot; without one it scans the entries.
int32_t FindEntry(const MemberTable* table, std::u16string_view key, int32_t hash) noexcept {
  const MemberEntry* entries = table->entries();
  if (table->indexBits != 0) {
    const IndexSlot* index = table->index();
    uint32_t mask = (uint32_t{1} << table->indexBits) - 1;
    for (uint32_t slot = SlotOf(hash, table->indexBits);; slot = (slot + 1) & mask) {
      IndexSlot at = index[slot];
      // An empty slot proves that the key is absent, because IndexEntry would have used it. The
      // index is never full, so the loop reaches one.
      if (at.entry == 0) return -1;
      // The slot's hash spares loading the entries whose keys cannot match.
      if (at.hash == hash && KeyMatches(entries[at.entry - 1].key, key, hash)) return static_cast<int32_t>(at.entry - 1);
    }
  }
  for (int32_t k = 0, n = table->count; k < n; ++k) {
    if (KeyMatches(entries[k].key, key, hash)) return k;
  }
  return -1;
}

// Takes over finished children in order and reads only their nodes, not the keys of the entries.
// Parent links are not set here, and freeing and copying climb by them, so they must be set
// elsewhere. On false the caller still owns the children.
bool BuildArray(JsonNode* array, const MemberEntry* children, std::size_t count, BlockCache& blocks) noexcept {
  if (count > static_cast<std::size_t>(INT32_MAX)) return false;
  NodeList* list = NewList(blocks, static_cast<int32_t>(count));
  if (list == nullptr) return false;
  JsonNode** items = list->items();
  for (std::size_t k = 0; k < count; ++k) items[k] = children[k].node;
  list->count = static_cast<int32_t>(count);
  array->value.items = list;
  return true;
}

// Takes over members and their keys; where a key repeats, the last value wins at the first one's
// place: a:1, b:2, a:3 becomes a:3, b:2. Everything that can fail comes before the first member is
// taken, so on false the caller still owns them all. Parent links are not set here either.
bool BuildObject(JsonNode* object, const MemberEntry* members, std::size_t count, BlockCache& blocks) noexcept {
  int32_t buckets = kDefaultBuckets;
  if (count > static_cast<std::size_t>(INT32_MAX) || !BucketsAfter(kDefaultBuckets, static_cast<int64_t>(count), &buckets)) {
    return false;
  }
  // The table has room for every member given, duplicates included, so the loop below never has to
  // grow it.
  MemberTable* table = NewTable(blocks, kDefaultBuckets, static_cast<int32_t>(count));
  if (table == nullptr) return false;
  MemberEntry* entries = table->entries();
  for (std::size_t k = 0; k < count; ++k) {
    const MemberEntry& member = members[k];
    int32_t found = table->count > 0 ? FindEntry(table, KeyView(member.key), KeyHashOf(member.key)) : -1;
    if (found >= 0) {
      JsonNode* old = entries[found].node;
      entries[found].node = member.node;
      // The first occurrence keeps its own key block, so the repeated one is surplus and is freed
      // along with the value it replaces.
      FreeText(blocks, member.key);
      FreeTree(old, blocks);
      continue;
    }
    entries[table->count] = member;
    // The entry is written first, since IndexEntry reads the key from it, and is numbered before
    // the count moves on.
    if (table->indexBits != 0) IndexEntry(table, table->count);
    ++table->count;
  }
  BucketsAfter(kDefaultBuckets, table->count, &table->bucketCount);  // fewer members than checked above
  object->value.members = table;
  return true;
}

// On success the key block is the Object's, or already freed because the key was there before. On
// failure it still belongs to the caller, as does the member.
bool PutMemberKeyed(JsonNode* object, JsonString* key, JsonNode* member, BlockCache& blocks) noexcept {
  return PlaceMember(object, -1, KeyView(key), KeyHashOf(key), key, true, member, blocks);
}

// Lets a caller with many items use one cache for them all. On success the Array owns the item; on
// false the caller keeps it.
bool AppendItemCached(JsonNode* node, JsonNode* item, BlockCache& blocks) noexcept {
  if (node == nullptr || item == nullptr) return false;
  if (!EnsureArrayStorage(node, blocks) || !ReserveItems(node, 1, blocks)) return false;
  NodeList* list = node->value.items;
  list->items()[list->count++] = item;
  SetParent(item, node);
  return true;
}

// Gives the target the donor's value without copying the tree, then frees the emptied donor. The
// target keeps its own parent link. The donor must not lie below the target, as clearing the
// target would free it before it is read.
void MoveContent(JsonNode* target, JsonNode* donor, BlockCache& blocks) noexcept {
  ClearContent(target, blocks);
  target->tag = donor->tag;
  target->textLength = donor->textLength;
  std::memcpy(target->text, donor->text, sizeof target->text);
  target->value = donor->value;
  // The direct children still name the donor as their parent; deeper nodes point at nodes that did
  // not move.
  for (int32_t k = 0, n = ChildCount(target); k < n; ++k) SetParent(ItemAt(target, k), target);
  // The blocks now belong to the target. Without this reset FreeTree would free them through the
  // donor as well.
  donor->tag = static_cast<uint8_t>(JsonType::Null);
  donor->textLength = 0;
  std::memset(donor->text, 0, sizeof donor->text);
  donor->value.integer = 0;
  FreeTree(donor, blocks);
}

int32_t BucketCountOf(const JsonNode* node) noexcept {
  const MemberTable* table = TableOf(node);
  return table ? table->bucketCount : 0;
}

// The member count at which the next new key raises the bucket count: 8 for 11 buckets. Gives 0
// when there is no table.
int32_t ThresholdOf(const JsonNode* node) noexcept {
  const MemberTable* table = TableOf(node);
  return table ? ThresholdFor(table->bucketCount) : 0;
}

bool IsIndexed(const JsonNode* node) noexcept {
  const MemberTable* table = TableOf(node);
  return table != nullptr && table->indexBits != 0;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// Keys and texts
// ---------------------------------------------------------------------------------------------------------------------
int32_t KeyHash(std::u16string_view key) noexcept { return detail::KeyHashUnits(key.data(), key.size()); }

void PrintTo(const NumberChars& text, std::ostream* out) { *out << '"' << text.view() << '"'; }

// ---------------------------------------------------------------------------------------------------------------------
// Creating and setting
// ---------------------------------------------------------------------------------------------------------------------
JsonNode* NewNode(JsonHeap* heap) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  return detail::AllocNode(blocks, JsonType::Null);
}

// A bucket count of 0 or less means the default. If the table cannot be had, the node is freed
// too, so a null result leaves nothing behind.
JsonNode* NewObjectNode(JsonHeap* heap, int32_t bucketCount) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node == nullptr) return nullptr;
  if (!MakeObjectWith(node, bucketCount, blocks)) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

JsonNode* NewArrayNode(JsonHeap* heap, int32_t capacity) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node == nullptr) return nullptr;
  if (!MakeArrayWith(node, capacity, blocks)) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

JsonNode* NewBooleanNode(JsonHeap* heap, bool value) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node != nullptr) SetBooleanWith(node, value, blocks);
  return node;
}

// Like NewRealNode, keeps a given text unchecked and formats the value when the text is empty.
// Null means that memory ran out or no heap was given.
JsonNode* NewIntegerNode(JsonHeap* heap, int64_t value, std::string_view text) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node != nullptr && !SetIntegerWith(node, value, text, blocks)) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

JsonNode* NewRealNode(JsonHeap* heap, double value, std::string_view text) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node != nullptr && !SetRealWith(node, value, text, blocks)) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

JsonNode* NewStringNode(JsonHeap* heap, std::u16string_view text) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node != nullptr && !SetStringWith(node, text, blocks)) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

bool SetNull(JsonNode* node) noexcept {
  if (node == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  detail::ClearContent(node, blocks);
  // Clearing leaves the old type in the tag, so it has to be overwritten.
  node->tag = static_cast<uint8_t>(JsonType::Null);
  return true;
}

bool SetBoolean(JsonNode* node, bool value) noexcept {
  if (node == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  SetBooleanWith(node, value, blocks);
  return true;
}

bool SetInteger(JsonNode* node, int64_t value, std::string_view text) noexcept {
  if (node == nullptr) return false;
  // The cache works on the heap the node itself came from, so new blocks join the same heap as the
  // rest of the tree.
  BlockCache blocks(NodeHeap(node));
  return SetIntegerWith(node, value, text, blocks);
}

bool SetReal(JsonNode* node, double value, std::string_view text) noexcept {
  if (node == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  return SetRealWith(node, value, text, blocks);
}

bool SetString(JsonNode* node, std::u16string_view text) noexcept {
  if (node == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  return SetStringWith(node, text, blocks);
}

// Whatever the node held is freed, including the members of a node that is already an Object. On
// false it is unchanged.
bool MakeObject(JsonNode* node, int32_t bucketCount) noexcept {
  if (node == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  return MakeObjectWith(node, bucketCount, blocks);
}

bool MakeArray(JsonNode* node, int32_t capacity) noexcept {
  if (node == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  return MakeArrayWith(node, capacity, blocks);
}

// Empties the node but keeps its type: an Array ends without items, an Integer as 0 without a
// text. SetNull is the one that changes the type too.
void ClearNode(JsonNode* node) noexcept {
  if (node == nullptr) return;
  BlockCache blocks(NodeHeap(node));
  detail::ClearContent(node, blocks);
}

// For a tree's root or a node already taken out of its container; RemoveItem and RemoveMember do
// both steps. Null is ignored.
void FreeNode(JsonNode* node) noexcept {
  if (node == nullptr) return;
  BlockCache blocks(NodeHeap(node));
  detail::FreeTree(node, blocks);
}

JsonNode* CopyNode(const JsonNode* node) noexcept { return node ? CopyNode(node, NodeHeap(node)) : nullptr; }

// Makes a deep copy in the given heap, which may differ from the source's. The copy's root has no
// parent, even when the source is a part of a larger tree.
JsonNode* CopyNode(const JsonNode* node, JsonHeap* heap) noexcept {
  if (node == nullptr || heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* copyRoot = CopyShallow(node, blocks);
  if (copyRoot == nullptr) return nullptr;
  // Walk the source and the copy side by side without recursion: the copy's child count is the index of the next
  // source child to copy, and the parent links lead back up. Each container of the copy has room for exactly its
  // source's children, and the source's keys are distinct, so placing a child needs no search and no growth.
  const JsonNode* source = node;
  JsonNode* copy = copyRoot;
  for (;;) {
    // For [[1],2]: the inner Array is copied and entered, 1 is placed, both sides climb, and the
    // outer count of 1 now selects the 2. The count must therefore go up with each placed child.
    int32_t done = ChildCount(copy);
    if (done < ChildCount(source)) {
      const JsonNode* sourceChild = ItemAt(source, done);
      JsonNode* copyChild = CopyShallow(sourceChild, blocks);
      bool placed = copyChild != nullptr;
      if (placed && TypeOf(*copy) == JsonType::Object) {
        const JsonString* key = source->value.members->entries()[done].key;
        bool failed = false;
        JsonString* keyCopy = detail::NewKey(blocks, detail::KeyView(key), detail::KeyHashOf(key), &failed);
        placed = !failed;
        if (placed) {
          MemberTable* table = copy->value.members;
          table->entries()[done] = MemberEntry{copyChild, keyCopy};
          // Comes after the entry is written, as IndexEntry reads its key.
          if (table->indexBits != 0) IndexEntry(table, done);
          table->count = done + 1;
        }
      } else if (placed) {
        NodeList* list = copy->value.items;
        list->items()[done] = copyChild;
        list->count = done + 1;
      }
      if (!placed) {
        // The failed child is not yet in its container, so it is freed on its own; freeing the
        // root covers what was placed before. Either way no part of the copy remains.
        detail::FreeTree(copyChild, blocks);
        detail::FreeTree(copyRoot, blocks);
        return nullptr;
      }
      // The way back up uses this link, so it must be set before the walk enters the child.
      SetParent(copyChild, copy);
      // Scalars and empty containers were finished by CopyShallow and need no visit.
      if (ChildCount(sourceChild) > 0) {
        source = sourceChild;
        copy = copyChild;
      }
      continue;
    }
    // Checked before climbing, so the walk never leaves the subtree it was asked to copy.
    if (source == node) return copyRoot;
    source = ParentOf(source);
    copy = ParentOf(copy);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------------------------------
JsonType NodeType(const JsonNode* node) noexcept { return node ? TypeOf(*node) : JsonType::None; }

JsonNode* NodeParent(const JsonNode* node) noexcept { return node ? ParentOf(node) : nullptr; }

// Reads the heap from the slab header in front of the node, so it works for any node of a pool or
// an arena without a field in the node.
JsonHeap* NodeHeap(const JsonNode* node) noexcept { return node ? JsonHeap::Of(node) : nullptr; }

int32_t ChildCount(const JsonNode* node) noexcept {
  if (node == nullptr) return 0;
  if (TypeOf(*node) == JsonType::Array) return node->value.items ? node->value.items->count : 0;
  if (TypeOf(*node) == JsonType::Object) return node->value.members ? node->value.members->count : 0;
  return 0;
}

// Nodes do not store their keys, so the parent's entries are searched for this very node, at a
// cost that grows with their number. An empty result means either an empty key or a node that is
// no member.
std::u16string_view NodeKey(const JsonNode* node) noexcept {
  if (node == nullptr) return {};
  const MemberTable* table = TableOf(ParentOf(node));
  if (table == nullptr) return {};
  const MemberEntry* entries = table->entries();
  for (int32_t k = 0, n = table->count; k < n; ++k) {
    if (entries[k].node == node) return detail::KeyView(entries[k].key);
  }
  return {};
}

// The view points into the node or its text block and holds only until the node is set, cleared or
// freed. Other types give an empty view.
std::u16string_view StringValue(const JsonNode* node) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::String) return {};
  if (detail::IsInlineString(*node)) return {reinterpret_cast<const char16_t*>(node->text), node->textLength};
  return node->value.string ? node->value.string->view() : std::u16string_view();
}

// Raw and long texts are only pointed at, so the result must not outlive the node's present value;
// a packed text is unpacked into the result itself. Types without a number text, and null, give an
// empty one.
NumberChars NumberText(const JsonNode* node) noexcept {
  NumberChars chars;
  JsonType type = NodeType(node);
  if (type != JsonType::Real && type != JsonType::Integer && type != JsonType::Boolean) return chars;
  if ((node->tag & kLongNumber) != 0) {
    const LongNumberText* text = LongTextOf(node);
    chars.outside_ = text->chars();
    chars.length_ = text->length;
  } else if ((node->tag & kPackedNumber) != 0) {
    chars.length_ = node->textLength;
    for (std::size_t k = 0; k < chars.length_; ++k) {
      // Undoes the packing, low half first: the byte 0x1B gives '-' and then '1'.
      chars.unpacked_[k] = kPackedChars[(node->text[k / 2] >> (4 * (k & 1))) & 0xF];
    }
  } else {
    chars.outside_ = reinterpret_cast<const char*>(node->text);
    chars.length_ = node->textLength;
  }
  return chars;
}

// Serves Arrays and Objects alike, an Object's members in their order. An index out of range gives
// null rather than an error.
JsonNode* ItemAt(const JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  if (TypeOf(*node) == JsonType::Array) {
    const NodeList* list = node->value.items;
    return (list != nullptr && index < list->count) ? list->items()[index] : nullptr;
  }
  if (TypeOf(*node) == JsonType::Object) {
    const MemberTable* table = node->value.members;
    return (table != nullptr && index < table->count) ? table->entries()[index].node : nullptr;
  }
  return nullptr;
}

std::u16string_view KeyAt(const JsonNode* node, int64_t index) noexcept {
  const MemberTable* table = TableOf(node);
  if (table == nullptr || index < 0 || index >= table->count) return {};
  return detail::KeyView(table->entries()[index].key);
}

// ---------------------------------------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------------------------------------
JsonNode* GetMemberHashed(const JsonNode* node, std::u16string_view key, int32_t hash) noexcept {
  // `hash` must be KeyHash(key). Callers that look up the same key often can compute it once and
  // pass it in.
  const MemberTable* table = TableOf(node);
  if (table == nullptr) return nullptr;
  if (table->indexBits != 0) {
    // The lookup every host call makes: the probe inline, and the member's node fetched while its key is compared.
    const IndexSlot* index = table->index();
    const MemberEntry* entries = table->entries();
    uint32_t mask = (uint32_t{1} << table->indexBits) - 1;
    for (uint32_t slot = SlotOf(hash, table->indexBits);; slot = (slot + 1) & mask) {
      IndexSlot at = index[slot];
      if (at.entry == 0) return nullptr;
      if (at.hash != hash) continue;
      const MemberEntry& entry = entries[at.entry - 1];
      __builtin_prefetch(entry.node);
      if (KeyMatches(entry.key, key, hash)) return entry.node;
    }
  }
  int32_t index = detail::FindEntry(table, key, hash);
  return index < 0 ? nullptr : table->entries()[index].node;
}

JsonNode* GetMember(const JsonNode* node, std::u16string_view key) noexcept {
  return GetMemberHashed(node, key, KeyHash(key));
}

// Adds the member at the end, or replaces the one with this key where it stands, freeing the old
// subtree. The node owns `member` after success only.
bool PutMember(JsonNode* node, std::u16string_view key, JsonNode* member) noexcept {
  if (node == nullptr || member == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  return PlaceMember(node, -1, key, KeyHash(key), nullptr, false, member, blocks);
}

bool InsertMember(JsonNode* node, int64_t position, std::u16string_view key, JsonNode* member) noexcept {
  if (node == nullptr || member == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  int32_t hash = KeyHash(key);
  if (position < 0) {
    // A negative position fails for a new key; an existing key is still replaced where it stands.
    if (!EnsureObjectStorage(node, blocks)) return false;
    if (detail::FindEntry(node->value.members, key, hash) < 0) return false;
    return PlaceMember(node, 0, key, hash, nullptr, false, member, blocks);
  }
  // A position equal to the count appends; one beyond it fails for a new key, while an existing
  // key is replaced without regard to the position.
  return PlaceMember(node, position, key, hash, nullptr, false, member, blocks);
}

bool RemoveMember(JsonNode* node, std::u16string_view key) noexcept {
  MemberTable* table = TableOf(node);
  if (table == nullptr) return false;
  int32_t index = detail::FindEntry(table, key, KeyHash(key));
  if (index < 0) return false;
  BlockCache blocks(NodeHeap(node));
  MemberEntry* entries = table->entries();
  // Saved before the move below overwrites it; its key and node are freed only after the table is
  // in order again.
  MemberEntry removed = entries[index];
  std::memmove(static_cast<void*>(entries + index), entries + index + 1,
               static_cast<std::size_t>(table->count - index - 1) * sizeof(MemberEntry));
  entries[--table->count] = MemberEntry{nullptr, nullptr};
  // Members after the removed one have moved down: when b leaves a, b, c, the slot for c still
  // names the third entry although c is now the second. The table's capacity and bucket count do
  // not shrink.
  RebuildIndex(table);
  detail::FreeText(blocks, removed.key);
  SetParent(removed.node, nullptr);
  detail::FreeTree(removed.node, blocks);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------------------------------
bool AppendItem(JsonNode* node, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  return detail::AppendItemCached(node, item, blocks);
}

bool InsertItem(JsonNode* node, int64_t index, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr) return false;
  BlockCache blocks(NodeHeap(node));
  if (!EnsureArrayStorage(node, blocks)) return false;
  NodeList* list = node->value.items;
  // An index equal to the count is allowed and appends. The check comes after the storage is
  // ensured because it needs a list to measure against.
  if (index < 0 || index > list->count) return false;
  if (!ReserveItems(node, 1, blocks)) return false;
  // ReserveItems may have moved the list to a larger block, which leaves the earlier pointer
  // stale.
  list = node->value.items;
  JsonNode** items = list->items();
  std::memmove(static_cast<void*>(items + index + 1), items + index,
               static_cast<std::size_t>(list->count - index) * sizeof(JsonNode*));
  items[index] = item;
  ++list->count;
  SetParent(item, node);
  return true;
}

// Unlike InsertItem it never turns the node into an Array or adds to it: the item must exist. The
// old item and its subtree are freed once the new one is in place.
bool ReplaceItem(JsonNode* node, int64_t index, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr || TypeOf(*node) != JsonType::Array || node->value.items == nullptr) {
    return false;
  }
  NodeList* list = node->value.items;
  if (index < 0 || index >= list->count) return false;
  JsonNode* old = list->items()[index];
  list->items()[index] = item;
  SetParent(item, node);
  SetParent(old, nullptr);
  FreeNode(old);
  return true;
}

bool RemoveItem(JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::Array || node->value.items == nullptr) return false;
  NodeList* list = node->value.items;
  if (index < 0 || index >= list->count) return false;
  JsonNode** items = list->items();
  JsonNode* old = items[index];
  std::memmove(static_cast<void*>(items + index), items + index + 1,
               static_cast<std::size_t>(list->count - index - 1) * sizeof(JsonNode*));
  // The list no longer refers to the item when it is freed, and the vacated last slot goes back to
  // null.
  items[--list->count] = nullptr;
  SetParent(old, nullptr);
  FreeNode(old);
  return true;
}

// Returns the item at `index`, first padding the Array with Null items as far as needed: with 3
// items, index 5 adds three. A node of another type becomes an Array and loses its content.
JsonNode* EnsureItem(JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  int64_t count = ChildCount(node);
  // Members of an Object do not count, as they are dropped when the node becomes an Array.
  if (TypeOf(*node) != JsonType::Array) count = 0;
  // Limits how much one call can add, and is checked before the node is changed.
  if (index >= count && index - count + 1 > kMaxPadding) return nullptr;
  BlockCache blocks(NodeHeap(node));
  if (!EnsureArrayStorage(node, blocks)) return nullptr;
  NodeList* list = node->value.items;
  if (index < list->count) return list->items()[index];
  // Room for all the padding is made at once, so the loop below only has to create nodes.
  if (!ReserveItems(node, index + 1 - list->count, blocks)) return nullptr;
  list = node->value.items;
  int32_t before = list->count;
  while (list->count <= index) {
    JsonNode* item = detail::AllocNode(blocks, JsonType::Null);
    if (item == nullptr) {
      // Take back the padding of this call: the Array ends as it was before it.
      while (list->count > before) {
        detail::FreeTree(list->items()[--list->count], blocks);
        list->items()[list->count] = nullptr;
      }
      return nullptr;
    }
    SetParent(item, node);
    list->items()[list->count++] = item;
  }
  return list->items()[index];
}

// ---------------------------------------------------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------------------------------------------------
namespace {
// Sorts item[low..high], both ends included, in place and not stably. Both scans also stop where i
// and j meet, so even a comparison that contradicts itself cannot lead them outside the range.
template <class Item, class Compare>
void QuickSort(Item* item, int32_t low, int32_t high, const Compare& compare) noexcept {
  // The partition is the library's own (median of three at low, then the hole-moving scan), so equal items end in
  // the same order as always. Only the smaller part is sorted by recursion; the loop goes on with the larger one, so
  // the depth stays below log2(count) even when every item compares equal.
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    // After these three steps the middle value is at low: 3, 1, 2 at low, mid and high becomes 2,
    // 1, 3, and 2 is the pivot.
    if (compare(item[low], item[high]) > 0) std::swap(item[low], item[high]);
    if (compare(item[mid], item[high]) > 0) std::swap(item[mid], item[high]);
    if (compare(item[mid], item[low]) > 0) std::swap(item[mid], item[low]);
    // With the pivot copied out, low is a free place. Each move fills it and frees the place it
    // came from, until i and j meet where the pivot belongs.
    Item pivot = item[low];
    int32_t i = low;
    int32_t j = high;
    while (i < j) {
      while (i < j && compare(item[j], pivot) >= 0) --j;
      if (i < j) item[i++] = item[j];
      while (i < j && compare(item[i], pivot) <= 0) ++i;
      if (i < j) item[j--] = item[i];
    }
    item[i] = pivot;
    if (i - low < high - i) {
      QuickSort(item, low, i - 1, compare);
      low = i + 1;
    } else {
      QuickSort(item, i + 1, high, compare);
      high = i - 1;
    }
  }
}

// An empty key has no block, but the comparison needs a zero-terminated text. The blocks of other
// keys end in a zero unit.
const char16_t* KeyChars(const JsonString* key) noexcept { return key ? key->chars() : u""; }
}  // namespace

// Only the pointers move; the nodes and their parent links are untouched, so this works on an
// Array's items as on a plain list of nodes. `userValue` is passed through to the routine.
void SortNodeList(JsonNode** items, int32_t count, CompareRoutine compare, int32_t userValue) noexcept {
  if (items == nullptr || compare == nullptr || count < 2) return;
  QuickSort(items, 0, count - 1,
            [&](const JsonNode* a, const JsonNode* b) { return compare(a, b, userValue); });
}

void SortChildren(JsonNode* node, CompareRoutine compare, int32_t userValue) noexcept {
  if (node == nullptr || compare == nullptr) return;
  if (TypeOf(*node) == JsonType::Array && node->value.items) {
    SortNodeList(node->value.items->items(), node->value.items->count, compare, userValue);
  } else if (TypeOf(*node) == JsonType::Object && node->value.members) {
    MemberTable* table = node->value.members;
    if (table->count < 2) return;
    QuickSort(table->entries(), 0, table->count - 1,
              [&](const MemberEntry& a, const MemberEntry& b) { return compare(a.node, b.node, userValue); });
    // Sorting gives the entries new numbers, which the index must learn before the next lookup.
    RebuildIndex(table);
  }
}

// False means that the node is no Object or has no storage; fewer than two members count as
// sorted.
bool SortMembersByKey(JsonNode* node, bool descending, bool ignoreCase) noexcept {
  MemberTable* table = TableOf(node);
  if (table == nullptr) return false;
  if (table->count < 2) return true;
  auto order = [&](const MemberEntry& a, const MemberEntry& b) -> int32_t {
    // Descending order swaps the operands rather than negating the result, so both directions use
    // the same comparison.
    const char16_t* first = KeyChars(descending ? b.key : a.key);
    const char16_t* second = KeyChars(descending ? a.key : b.key);
    return ignoreCase ? platform::LstrcmpiW(first, second) : platform::LstrcmpW(first, second);
  };
  QuickSort(table->entries(), 0, table->count - 1, order);
  RebuildIndex(table);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Reading values
// ---------------------------------------------------------------------------------------------------------------------
int64_t TruncateToInt64(double value) noexcept {
  // NaN fails both comparisons. 2^63 is exact in a double; anything from it on, or below -2^63, is out of range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  // The cast drops the fraction, so -2.7 gives -2. Outside the range tested above it would be
  // undefined behaviour.
  return static_cast<int64_t>(value);
}

// Reads leading blanks, one sign and then digits up to the first other character: "  -12ab" gives
// -12, "1e3" gives 1, and a text without digits gives 0.
int64_t ReadInt64Text(std::u16string_view text) noexcept {
  std::size_t k = 0;
  while (k < text.size() && (text[k] == u' ' || (text[k] >= u'\t' && text[k] <= u'\r'))) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) negative = text[k++] == u'-';
  uint64_t magnitude = 0;
  // The negative side reaches one further, so -9223372036854775808 is read exactly.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool saturated = false;
  for (; k < text.size() && text[k] >= u'0' && text[k] <= u'9'; ++k) {
    uint64_t digit = static_cast<uint64_t>(text[k] - u'0');
    // Tests before multiplying, so the product cannot overflow. With 922337203685477580 read so
    // far, a positive number may still take a 7, but an 8 lowers the quotient to ...579 and
    // saturates. The remaining digits are then skipped.
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) return negative ? INT64_MIN : INT64_MAX;
  // Negating as unsigned also covers the magnitude 2^63, which has no positive int64_t.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool ReadBool(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      // Reals within 0.0000001 of zero count as false, and so does NaN, because the comparison
      // fails.
      return std::fabs(node->value.real) > 0.0000001;
    case JsonType::Integer:
      return node->value.integer != 0;
    case JsonType::Boolean:
      return node->value.boolean != 0;
    // Strings are not interpreted: even the text "true" reads as false.
    default:
      return false;
  }
}

namespace {
// The String's text in code page 936 / ASCII for the atof-style reading: a real's text can only use ASCII, so any
// other unit ends the reading as a character that is no part of a number would.
double ReadRealText(std::u16string_view text) noexcept {
  char buffer[128];
  std::size_t n = 0;
  for (char16_t c : text) {
    // The buffer needs no terminator, as the length is passed along.
    if (n == sizeof buffer || c >= 0x80) break;
    buffer[n++] = static_cast<char>(c);
  }
  // A full buffer alone is no reason to start over: a text of exactly 128 units was read whole.
  if (n == sizeof buffer && text.size() > n) {
    // Longer texts (many leading blanks or digits) are read in full.
    std::size_t length = 0;
    while (length < text.size() && text[length] < 0x80) ++length;
    char* big = static_cast<char*>(std::malloc(length));
    // A failed allocation cannot be told from a text that reads as zero.
    if (big == nullptr) return 0.0;
    for (std::size_t k = 0; k < length; ++k) big[k] = static_cast<char>(text[k]);
    double value = platform::ReadDecimalReal(big, length);
    std::free(big);
    return value;
  }
  return platform::ReadDecimalReal(buffer, n);
}
}  // namespace

// Converts what can be read as a number and gives 0.0 for the rest, null included. Integers beyond
// 2^53 in magnitude may be rounded, as a double cannot hold them all.
double ReadReal(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return node->value.real;
    case JsonType::Integer:
      return static_cast<double>(node->value.integer);
    case JsonType::Boolean:
      return node->value.boolean ? 1.0 : 0.0;
    case JsonType::String:
      return ReadRealText(StringValue(node));
    default:
      return 0.0;
  }
}

// Reals lose their fraction, and those out of range, like NaN, give INT64_MIN. Strings are read as
// whole numbers only, so "3.9" gives 3.
int64_t ReadInt64(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return TruncateToInt64(node->value.real);
    case JsonType::Integer:
      return node->value.integer;
    case JsonType::Boolean:
      return node->value.boolean ? 1 : 0;
    case JsonType::String:
      return ReadInt64Text(StringValue(node));
    default:
      return 0;
  }
}

int32_t ReadInt32(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      // Goes through 64 bits and keeps the low 32, so values out of range wrap rather than
      // saturate: 3000000000.0 gives -1294967296, and a real beyond the int64_t range gives 0, the
      // low half of INT64_MIN.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(node->value.real))));
    case JsonType::Integer:
      // Also keeps the low 32 bits: 4294967297 gives 1.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(node->value.integer)));
    case JsonType::Boolean:
      return node->value.boolean ? 1 : 0;
    case JsonType::String: {
      // Tree strings carry a zero unit after their text (inside the node for a short one), which StrToIntW reads
      // up to.
      std::u16string_view text = StringValue(node);
      // An empty view may have a null data pointer, so a literal takes its place.
      return platform::StrToIntW(text.empty() ? u"" : text.data());
    }
    default:
      return 0;
  }
}

}  // namespace xt::json
