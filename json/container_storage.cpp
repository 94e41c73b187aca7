// Storage of the two containers: block sizes, growth rules, and giving a node the storage of its kind.
#include "json/container_storage.h"

#include <cstring>

#include "json/node_internals.h"

namespace xt::json::detail {

namespace {
// fixed + count × unit, or 0 when that does not fit a size_t (a 32-bit one on i686).
std::size_t BytesFor(std::size_t fixed, std::size_t count, std::size_t unit) noexcept {
  if (count > (SIZE_MAX - fixed) / unit) return 0;
  return fixed + count * unit;
}
}  // namespace

std::size_t ListBytes(std::size_t capacity) noexcept { return BytesFor(sizeof(NodeList), capacity, sizeof(JsonNode*)); }

std::size_t IndexSlots(int32_t bits) noexcept { return bits == 0 ? 0 : std::size_t{1} << bits; }

std::size_t TableBytes(std::size_t capacity, int32_t indexBits) noexcept {
  if (indexBits >= static_cast<int32_t>(sizeof(std::size_t) * 8)) return 0;
  std::size_t entries = BytesFor(sizeof(MemberTable), capacity, sizeof(MemberEntry));
  return entries == 0 ? 0 : BytesFor(entries, IndexSlots(indexBits), sizeof(IndexSlot));
}

std::size_t TableBytesOf(const MemberTable* table) noexcept {
  return TableBytes(static_cast<std::size_t>(table->capacity), table->indexBits);
}

// The index size for a table of `capacity` entries: none up to the linear size, else room for a load of at most 3/4.
int32_t IndexBitsFor(std::size_t capacity) noexcept {
  if (capacity <= static_cast<std::size_t>(kLinearMembers)) return 0;
  std::size_t want = capacity + capacity / 3 + 1;
  // An index wider than a size_t can address gets the width of a size_t, which TableBytes refuses.
  int32_t bits = 4;
  while (bits < static_cast<int32_t>(sizeof(std::size_t) * 8) - 1 && (std::size_t{1} << bits) < want) ++bits;
  return (std::size_t{1} << bits) < want ? bits + 1 : bits;
}

// The next capacity of a full list (capacity × 2 + 1), in size_t; 0 when the list cannot grow any more.
std::size_t GrownCapacity(int32_t capacity, int32_t count) noexcept {
  if (count >= INT32_MAX) return 0;
  std::size_t grown = static_cast<std::size_t>(capacity) * 2 + 1;
  if (grown > static_cast<std::size_t>(INT32_MAX)) grown = static_cast<std::size_t>(INT32_MAX);
  if (grown > (SIZE_MAX / 2 - sizeof(MemberTable)) / (sizeof(MemberEntry) + 2 * sizeof(uint32_t))) return 0;
  return grown;
}

// The member count at which a table of `bucketCount` buckets grows (bucketCount × 0.75, truncated).
int32_t ThresholdFor(int32_t bucketCount) noexcept {
  return static_cast<int32_t>(static_cast<int64_t>(bucketCount) * 3 / 4);
}

bool GrowBuckets(int32_t* bucketCount) noexcept {
  if (*bucketCount > (INT32_MAX - 1) / 2) return false;
  *bucketCount = *bucketCount * 2 + 1;
  return true;
}

// The bucket count a table starting with `start` buckets has after `count` members were put into it one by one.
bool BucketsAfter(int32_t start, int64_t count, int32_t* bucketCount) noexcept {
  if (start == kDefaultBuckets && count <= kDefaultBuckets * 3 / 4) {
    *bucketCount = kDefaultBuckets;  // most Objects: no growth
    return true;
  }
  int32_t b = start;
  while (count > ThresholdFor(b)) {
    if (!GrowBuckets(&b)) return false;
  }
  *bucketCount = b;
  return true;
}

NodeList* NewList(BlockCache& blocks, int32_t capacity) noexcept {
  if (capacity < 0) capacity = kDefaultCapacity;
  std::size_t bytes = ListBytes(static_cast<std::size_t>(capacity));
  if (bytes == 0) return nullptr;  // more than the address space holds
  auto* list = static_cast<NodeList*>(blocks.Alloc(bytes));
  if (list != nullptr) list->capacity = capacity;
  return list;
}

void FreeList(BlockCache& blocks, NodeList* list) noexcept {
  if (list != nullptr) blocks.Free(list, ListBytes(static_cast<std::size_t>(list->capacity)));
}

MemberTable* NewTable(BlockCache& blocks, int32_t bucketCount, int32_t capacity) noexcept {
  int32_t bits = IndexBitsFor(static_cast<std::size_t>(capacity));
  std::size_t bytes = TableBytes(static_cast<std::size_t>(capacity), bits);
  if (bytes == 0) return nullptr;
  auto* table = static_cast<MemberTable*>(blocks.Alloc(bytes));
  if (table == nullptr) return nullptr;
  table->bucketCount = bucketCount;
  table->capacity = capacity;
  table->indexBits = bits;
  return table;
}

void FreeTable(BlockCache& blocks, MemberTable* table) noexcept {
  if (table != nullptr) blocks.Free(table, TableBytesOf(table));
}

MemberTable* TableOf(const JsonNode* node) noexcept {
  return (node != nullptr && TypeOf(*node) == JsonType::Object) ? node->value.members : nullptr;
}

bool MakeObjectWith(JsonNode* node, int32_t bucketCount, BlockCache& blocks) noexcept {
  if (bucketCount <= 0) bucketCount = kDefaultBuckets;
  MemberTable* table = NewTable(blocks, bucketCount, kDefaultCapacity);
  if (table == nullptr) return false;
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(JsonType::Object);
  node->value.members = table;
  return true;
}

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
  MemberTable* table = NewTable(blocks, kDefaultBuckets, kDefaultCapacity);
  if (table == nullptr) return false;
  node->value.members = table;
  return true;
}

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
  int64_t needed = static_cast<int64_t>(list->count) + extra;
  if (needed <= list->capacity) return true;
  if (needed > INT32_MAX) return false;
  std::size_t capacity = GrownCapacity(list->capacity, list->count);
  if (capacity == 0) return false;
  if (static_cast<int64_t>(capacity) < needed) capacity = static_cast<std::size_t>(needed);
  std::size_t bytes = ListBytes(capacity);
  if (bytes == 0) return false;
  auto* grown = static_cast<NodeList*>(blocks.Alloc(bytes));
  if (grown == nullptr) return false;
  std::memcpy(static_cast<void*>(grown), list, ListBytes(static_cast<std::size_t>(list->count)));
  grown->capacity = static_cast<int32_t>(capacity);
  FreeList(blocks, list);
  node->value.items = grown;
  return true;
}

}  // namespace xt::json::detail
