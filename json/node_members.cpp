// Object members: putting, inserting, replacing and removing them, and building a parsed Object's table.
#include <cstring>

#include "json/container_storage.h"
#include "json/node_internals.h"

namespace xt::json {

using detail::BucketsAfter;
using detail::EnsureObjectStorage;
using detail::FreeTable;
using detail::GrowBuckets;
using detail::GrownCapacity;
using detail::FindEntryHashed;
using detail::IndexBitsFor;
using detail::IndexEntry;
using detail::IndexEntryHashed;
using detail::IndexHash;
using detail::IndexSlots;
using detail::KeyMatches;
using detail::NewTable;
using detail::RebuildIndex;
using detail::SlotOf;
using detail::TableBytes;
using detail::TableOf;
using detail::ThresholdFor;
using detail::SetParent;

namespace {

// Makes room for one more member: a larger block when the table is full (its index rebuilt), and the logical growth
// of the buckets when the count has reached the threshold. All allocations happen before anything changes; false
// leaves the table as it was.
bool PrepareInsert(JsonNode* node, BlockCache& blocks) noexcept {
  MemberTable* table = node->value.members;
  int32_t count = table->count;
  int32_t newBucketCount = table->bucketCount;
  if (count >= ThresholdFor(table->bucketCount) && !GrowBuckets(&newBucketCount)) return false;
  if (count == table->capacity) {
    std::size_t capacity = GrownCapacity(table->capacity, count);
    if (capacity == 0) return false;
    int32_t bits = IndexBitsFor(capacity);
    std::size_t bytes = TableBytes(capacity, bits);
    if (bytes == 0) return false;
    auto* grown = static_cast<MemberTable*>(blocks.Alloc(bytes));
    if (grown == nullptr) return false;
    *grown = *table;
    std::memcpy(static_cast<void*>(grown->entries()), table->entries(),
                static_cast<std::size_t>(count) * sizeof(MemberEntry));
    grown->capacity = static_cast<int32_t>(capacity);
    grown->indexBits = bits;
    RebuildIndex(grown);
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
  if (position < count) {
    std::memmove(static_cast<void*>(entries + position + 1), entries + position,
                 static_cast<std::size_t>(count - position) * sizeof(MemberEntry));
  }
  entries[position] = MemberEntry{member, key};
  ++table->count;
  if (table->indexBits != 0) {
    if (position == count) IndexEntry(table, position);
    else RebuildIndex(table);
  }
  SetParent(member, node);
}

// The shared body of PutMember and InsertMember (position < 0: append). `ownKey`, when given, is a key block for
// `key` made by the caller, used for a new key and freed when the key is there already.
bool PlaceMember(JsonNode* node, int64_t position, std::u16string_view key, JsonString* ownKey, bool haveKey,
                 JsonNode* member, BlockCache& blocks) noexcept {
  if (node == nullptr || member == nullptr) return false;
  if (!EnsureObjectStorage(node, blocks)) return false;
  MemberTable* table = node->value.members;
  int32_t index = detail::FindEntry(table, key);
  if (index >= 0) {
    // The new member takes the old one's place in the order and its key; the old member and its subtree go.
    MemberEntry& entry = table->entries()[index];
    JsonNode* old = entry.node;
    entry.node = member;
    SetParent(member, node);
    SetParent(old, nullptr);
    if (haveKey) detail::FreeKey(blocks, ownKey);
    detail::FreeTree(old, blocks);
    return true;
  }
  int64_t count = table->count;
  if (position < 0) position = count;  // append
  if (position > count) return false;
  JsonString* newKey = ownKey;
  if (!haveKey) {
    bool failed = false;
    newKey = detail::NewKey(blocks, key, &failed);
    if (failed) return false;
  }
  if (!PrepareInsert(node, blocks)) {
    if (!haveKey) detail::FreeKey(blocks, newKey);
    return false;
  }
  LinkNewMember(node, static_cast<int32_t>(position), newKey, member);
  return true;
}

}  // namespace

namespace detail {

bool BuildObject(JsonNode* object, const MemberEntry* members, std::size_t count, BlockCache& blocks) noexcept {
  if (count > static_cast<std::size_t>(INT32_MAX)) return false;
  int32_t bits = 0;
  std::size_t bytes = sizeof(MemberTable) + count * sizeof(MemberEntry);
  int32_t buckets = kDefaultBuckets;
  if (count > static_cast<std::size_t>(detail::kLinearMembers)) {  // else: no index, and the buckets do not grow
    static_assert(detail::kLinearMembers <= kDefaultBuckets * 3 / 4, "a linear table has the first bucket count");
    bits = IndexBitsFor(count);
    bytes = TableBytes(count, bits);
    if (bytes == 0 || !BucketsAfter(kDefaultBuckets, static_cast<int64_t>(count), &buckets)) return false;
  }
  // Every field, entry and index slot is written below: the block need not be zero-filled first.
  auto* table = static_cast<MemberTable*>(blocks.AllocToFill(bytes));
  if (table == nullptr) return false;
  table->capacity = static_cast<int32_t>(count);
  table->indexBits = bits;
  MemberEntry* entries = table->entries();
  int32_t placed = 0;
  // A later duplicate replaces the earlier member in its place. A small table is searched by length and content,
  // only for a key whose length and end units were seen before; a large one through its index, one probe per key
  // finding either the duplicate or the key's free slot.
  auto replace = [&](int32_t found, const MemberEntry& member) {
    JsonNode* old = entries[found].node;
    entries[found].node = member.node;
    if (member.key != entries[found].key) FreeKey(blocks, member.key);
    FreeTree(old, blocks);
  };
  if (bits == 0) {
    uint64_t seen = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const MemberEntry& member = members[k];
      const JsonString* key = member.key;
      uint32_t mark = key == nullptr || key->length == 0
                          ? 0
                          : key->length * 7 + key->chars()[0] + key->chars()[key->length - 1] * 3u;
      uint64_t bit = uint64_t{1} << (mark & 63);
      int32_t found = -1;
      if ((seen & bit) != 0) {
        std::u16string_view view = KeyView(key);
        for (int32_t j = 0; j < placed; ++j) {
          if (KeyMatches(entries[j].key, view)) {
            found = j;
            break;
          }
        }
      }
      seen |= bit;
      if (found >= 0) {
        replace(found, member);
        continue;
      }
      entries[placed++] = member;
    }
  } else {
    IndexSlot* index = table->index();
    std::memset(static_cast<void*>(index), 0, IndexSlots(bits) * sizeof(IndexSlot));
    uint32_t mask = (uint32_t{1} << bits) - 1;
    for (std::size_t k = 0; k < count; ++k) {
      const MemberEntry& member = members[k];
      std::u16string_view key = KeyView(member.key);
      int32_t found = -1;
      uint32_t hash = IndexHash(key);
      uint32_t slot = SlotOf(hash, bits);
      for (; index[slot].entry != 0; slot = (slot + 1) & mask) {
        if (index[slot].hash == hash && KeyMatches(entries[index[slot].entry - 1].key, key)) {
          found = static_cast<int32_t>(index[slot].entry - 1);
          break;
        }
      }
      if (found >= 0) {
        replace(found, member);
        continue;
      }
      index[slot] = IndexSlot{hash, static_cast<uint32_t>(placed) + 1};
      entries[placed++] = member;
    }
  }
  if (static_cast<std::size_t>(placed) < count) {
    // Duplicates left room: the unused entries are zero as in every table.
    std::memset(static_cast<void*>(entries + placed), 0, (count - static_cast<std::size_t>(placed)) * sizeof(MemberEntry));
    BucketsAfter(kDefaultBuckets, placed, &buckets);  // fewer members than checked above
  }
  table->count = placed;
  table->bucketCount = buckets;
  object->value.members = table;
  return true;
}

bool PutMemberKeyed(JsonNode* object, JsonString* key, JsonNode* member, BlockCache& blocks) noexcept {
  return PlaceMember(object, -1, KeyView(key), key, true, member, blocks);
}

int32_t BucketCountOf(const JsonNode* node) noexcept {
  const MemberTable* table = TableOf(node);
  return table ? table->bucketCount : 0;
}

int32_t ThresholdOf(const JsonNode* node) noexcept {
  const MemberTable* table = TableOf(node);
  return table ? ThresholdFor(table->bucketCount) : 0;
}

bool IsIndexed(const JsonNode* node) noexcept {
  const MemberTable* table = TableOf(node);
  return table != nullptr && table->indexBits != 0;
}

}  // namespace detail

bool PutMember(JsonNode* node, std::u16string_view key, JsonNode* member) noexcept {
  if (node == nullptr || member == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return PlaceMember(node, -1, key, nullptr, false, member, blocks);
}

bool InsertMember(JsonNode* node, int64_t position, std::u16string_view key, JsonNode* member) noexcept {
  if (node == nullptr || member == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  if (position < 0) {
    // A negative position fails for a new key; an existing key is still replaced where it stands.
    if (!EnsureObjectStorage(node, blocks)) return false;
    if (detail::FindEntry(node->value.members, key) < 0) return false;
    return PlaceMember(node, 0, key, nullptr, false, member, blocks);
  }
  return PlaceMember(node, position, key, nullptr, false, member, blocks);
}

bool RemoveMember(JsonNode* node, std::u16string_view key) noexcept {
  MemberTable* table = TableOf(node);
  if (table == nullptr) return false;
  int32_t index = detail::FindEntry(table, key);
  if (index < 0) return false;
  BlockCache blocks(NodeHeap(node));
  MemberEntry* entries = table->entries();
  MemberEntry removed = entries[index];
  std::memmove(static_cast<void*>(entries + index), entries + index + 1,
               static_cast<std::size_t>(table->count - index - 1) * sizeof(MemberEntry));
  entries[--table->count] = MemberEntry{nullptr, nullptr};
  RebuildIndex(table);
  detail::FreeKey(blocks, removed.key);
  SetParent(removed.node, nullptr);
  detail::FreeTree(removed.node, blocks);
  return true;
}

}  // namespace xt::json
