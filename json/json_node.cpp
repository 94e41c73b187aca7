#include "json/json_node.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/number_text.h"
#include "platform/wide_text.h"

namespace xt::json {

namespace {

// Tables of up to this many members are searched linearly through the member order; the bucket chains are built
// when a table grows past it. A linear search over a few 32-bit hashes is as fast as a bucket lookup and saves the
// bucket array for the many small objects of a typical document.
constexpr int32_t kLinearMembers = 8;

// ---------------------------------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------------------------------
std::size_t ListBytes(std::size_t capacity) noexcept { return sizeof(NodeList) + capacity * sizeof(JsonNode*); }
std::size_t TableBytes(std::size_t capacity) noexcept { return sizeof(MemberTable) + capacity * sizeof(JsonNode*); }

// The next capacity of a full list (capacity × 2 + 1), in size_t; 0 when the list cannot grow any more.
std::size_t GrownCapacity(int32_t capacity, int32_t count) noexcept {
  if (count >= INT32_MAX) return 0;
  std::size_t grown = static_cast<std::size_t>(capacity) * 2 + 1;
  if (grown > static_cast<std::size_t>(INT32_MAX)) grown = static_cast<std::size_t>(INT32_MAX);
  if (grown > (SIZE_MAX - sizeof(MemberTable)) / sizeof(JsonNode*)) return 0;
  return grown;
}

NodeList* NewList(JsonHeap* heap, int32_t capacity) noexcept {
  if (capacity <= 0) capacity = kDefaultCapacity;
  auto* list = static_cast<NodeList*>(heap->Alloc(ListBytes(static_cast<std::size_t>(capacity))));
  if (list != nullptr) list->capacity = capacity;
  return list;
}

void FreeList(JsonHeap* heap, NodeList* list) noexcept {
  if (list != nullptr) heap->Free(list, ListBytes(static_cast<std::size_t>(list->capacity)));
}

int32_t ThresholdFor(int32_t bucketCount, float loadFactor) noexcept {
  double t = static_cast<double>(bucketCount) * static_cast<double>(loadFactor);
  return t >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(t);
}

MemberTable* NewTable(JsonHeap* heap, int32_t bucketCount, int32_t capacity) noexcept {
  if (bucketCount <= 0) bucketCount = kDefaultBuckets;
  if (capacity <= 0) capacity = kDefaultCapacity;
  auto* table = static_cast<MemberTable*>(heap->Alloc(TableBytes(static_cast<std::size_t>(capacity))));
  if (table == nullptr) return nullptr;
  table->bucketCount = bucketCount;
  table->loadFactor = 0.75f;
  table->threshold = ThresholdFor(bucketCount, table->loadFactor);
  table->order.capacity = capacity;
  return table;
}

void FreeBuckets(JsonHeap* heap, MemberTable* table) noexcept {
  if (table->buckets != nullptr) {
    heap->Free(table->buckets, static_cast<std::size_t>(table->bucketCount) * sizeof(JsonNode*));
    table->buckets = nullptr;
  }
}

void FreeTableBlock(JsonHeap* heap, MemberTable* table) noexcept {
  if (table == nullptr) return;
  FreeBuckets(heap, table);
  heap->Free(table, TableBytes(static_cast<std::size_t>(table->order.capacity)));
}

std::size_t LongNumberBytes(std::size_t length) noexcept { return sizeof(LongNumberText) + length; }

void FreeNumberText(JsonNode* node) noexcept {
  if (node->numberLength == kLongNumber) {
    node->heap->Free(node->number.longText, LongNumberBytes(node->number.longText->length));
  }
  node->numberLength = 0;
  std::memset(&node->number, 0, sizeof node->number);
}

// Stores an ASCII number text in the node (inside it when short); false when the long form cannot be allocated.
bool StoreNumberText(JsonNode* node, std::string_view text) noexcept {
  if (text.size() <= kInlineNumber) {
    std::memcpy(node->number.inlineText, text.data(), text.size());
    node->numberLength = static_cast<uint8_t>(text.size());
    return true;
  }
  if (text.size() > UINT32_MAX - 64) return false;
  auto* block = static_cast<LongNumberText*>(node->heap->Alloc(LongNumberBytes(text.size())));
  if (block == nullptr) return false;
  block->length = static_cast<uint32_t>(text.size());
  std::memcpy(block->chars(), text.data(), text.size());
  node->number.longText = block;
  node->numberLength = kLongNumber;
  return true;
}

// Decimal text of an integer; returns its length (at most 20).
std::size_t FormatInteger(int64_t value, char* out) noexcept {
  char digits[24];
  std::size_t n = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// A member's key may live in the member's own block, right after the node: one allocation instead of two, and the
// key next to the node it names. Such a key belongs to the node's block and is never freed on its own.
bool KeyEmbedded(const JsonNode* node) noexcept {
  return node->key != nullptr && node->key == reinterpret_cast<const JsonString*>(node + 1);
}

std::size_t NodeBlockBytes(const JsonNode* node) noexcept {
  return sizeof(JsonNode) + (KeyEmbedded(node) ? detail::WideStringBytes(node->key->length) : 0);
}

// A Null node; with a key, the key is embedded in its block.
JsonNode* AllocNode(JsonHeap* heap, std::u16string_view key = {}) noexcept {
  if (heap == nullptr) return nullptr;
  if (key.size() > UINT32_MAX - 1 || key.size() > (SIZE_MAX - sizeof(JsonNode) - 64) / 2) return nullptr;
  std::size_t bytes = sizeof(JsonNode) + (key.empty() ? 0 : detail::WideStringBytes(key.size()));
  auto* node = static_cast<JsonNode*>(heap->Alloc(bytes));
  if (node == nullptr) return nullptr;
  node->heap = heap;
  if (!key.empty()) {
    auto* own = reinterpret_cast<JsonString*>(node + 1);
    own->length = static_cast<uint32_t>(key.size());
    std::memcpy(own->chars(), key.data(), key.size() * sizeof(char16_t));  // the terminator is zero already
    node->key = own;
  }
  return node;
}

void FreeNodeBlock(JsonNode* node) noexcept { node->heap->Free(node, NodeBlockBytes(node)); }

// Removes and returns the last child of a container that is being torn down (its key is freed on the way), or null
// when it has none left. The container's bucket chains are not kept up to date: the whole table goes next.
JsonNode* PopLastChild(JsonNode* node) noexcept {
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
      if (table == nullptr || table->order.count == 0) return nullptr;
      JsonNode* child = table->order.items()[--table->order.count];
      table->order.items()[table->order.count] = nullptr;
      if (!KeyEmbedded(child)) {
        detail::FreeWideString(node->heap, child->key);
        child->key = nullptr;
      }
      return child;
    }
    default:
      return nullptr;
  }
}

// Frees the blocks a node owns directly once its children are gone, and empties its value.
void FreeOwnBlocks(JsonNode* node) noexcept {
  switch (TypeOf(*node)) {
    case JsonType::String:
      detail::FreeWideString(node->heap, node->value.string);
      break;
    case JsonType::Array:
      FreeList(node->heap, node->value.items);
      break;
    case JsonType::Object:
      FreeTableBlock(node->heap, node->value.members);
      break;
    default:
      break;
  }
  node->value.integer = 0;
  FreeNumberText(node);
}

// Frees everything below `top` without recursion and without allocation: the walk goes down through the last
// remaining child and back up through the parent links, popping each child from its container as it goes.
void ReleaseSubtree(JsonNode* top) noexcept {
  JsonNode* node = top;
  for (;;) {
    JsonNode* child = PopLastChild(node);
    if (child != nullptr) {
      node = child;
      continue;
    }
    FreeOwnBlocks(node);
    if (node == top) return;
    JsonNode* up = node->parent;
    FreeNodeBlock(node);
    node = up;
  }
}

bool KeysEqual(const JsonNode* member, std::u16string_view key, int32_t hash) noexcept {
  if (member->keyHash != hash) return false;
  const JsonString* own = member->key;
  std::size_t length = own ? own->length : 0;
  if (length != key.size()) return false;
  // Keys are short: compare in place rather than through a call.
  const char16_t* a = length ? own->chars() : nullptr;
  for (std::size_t k = 0; k < length; ++k) {
    if (a[k] != key[k]) return false;
  }
  return true;
}

uint32_t BucketOf(int32_t hash, int32_t bucketCount) noexcept {
  return (static_cast<uint32_t>(hash) & 0x7FFFFFFFu) % static_cast<uint32_t>(bucketCount);
}

// Finds the member and, for unlinking, the slot that points at it (a bucket head or a predecessor's link).
JsonNode* FindInTable(const MemberTable* table, std::u16string_view key, int32_t hash, int32_t* orderIndex) noexcept {
  if (table->buckets != nullptr) {
    for (JsonNode* m = table->buckets[BucketOf(hash, table->bucketCount)]; m != nullptr; m = m->nextInBucket) {
      if (KeysEqual(m, key, hash)) {
        if (orderIndex != nullptr) {
          *orderIndex = -1;
          for (int32_t k = 0; k < table->order.count; ++k) {
            if (table->order.items()[k] == m) {
              *orderIndex = k;
              break;
            }
          }
        }
        return m;
      }
    }
    return nullptr;
  }
  JsonNode* const* items = table->order.items();
  for (int32_t k = 0; k < table->order.count; ++k) {
    if (KeysEqual(items[k], key, hash)) {
      if (orderIndex != nullptr) *orderIndex = k;
      return items[k];
    }
  }
  return nullptr;
}

void LinkIntoBuckets(JsonNode** buckets, int32_t bucketCount, JsonNode* member) noexcept {
  JsonNode*& head = buckets[BucketOf(member->keyHash, bucketCount)];
  member->nextInBucket = head;
  head = member;
}

void UnlinkFromBuckets(MemberTable* table, JsonNode* member) noexcept {
  if (table->buckets == nullptr) return;
  JsonNode** slot = &table->buckets[BucketOf(member->keyHash, table->bucketCount)];
  while (*slot != nullptr && *slot != member) slot = &(*slot)->nextInBucket;
  if (*slot == member) *slot = member->nextInBucket;
  member->nextInBucket = nullptr;
}

// Makes room for one more member: a larger order when it is full, and the growth of the table (bucket count × 2 + 1)
// when the count has reached the threshold, with the chains rebuilt once the table is past the linear size. All
// allocations happen before anything changes; false leaves the table as it was.
bool PrepareInsert(JsonNode* node) noexcept {
  JsonHeap* heap = node->heap;
  MemberTable* table = node->value.members;
  int32_t count = table->order.count;

  int32_t newBucketCount = table->bucketCount;
  int32_t newThreshold = table->threshold;
  if (count >= table->threshold) {
    if (table->bucketCount > (INT32_MAX - 1) / 2) return false;
    newBucketCount = table->bucketCount * 2 + 1;
    newThreshold = ThresholdFor(newBucketCount, table->loadFactor);
  }
  bool chains = count + 1 > kLinearMembers;
  bool rebuild = chains && (table->buckets == nullptr || newBucketCount != table->bucketCount);

  MemberTable* grown = nullptr;
  if (count == table->order.capacity) {
    std::size_t capacity = GrownCapacity(table->order.capacity, count);
    if (capacity == 0) return false;
    grown = static_cast<MemberTable*>(heap->Alloc(TableBytes(capacity)));
    if (grown == nullptr) return false;
    std::memcpy(static_cast<void*>(grown), table, TableBytes(static_cast<std::size_t>(count)));
    grown->order.capacity = static_cast<int32_t>(capacity);
  }
  JsonNode** buckets = nullptr;
  if (rebuild) {
    buckets = static_cast<JsonNode**>(heap->Alloc(static_cast<std::size_t>(newBucketCount) * sizeof(JsonNode*)));
    if (buckets == nullptr) {
      if (grown != nullptr) heap->Free(grown, TableBytes(static_cast<std::size_t>(grown->order.capacity)));
      return false;
    }
  }

  if (grown != nullptr) {
    heap->Free(table, TableBytes(static_cast<std::size_t>(table->order.capacity)));
    table = grown;
    node->value.members = table;
  }
  if (rebuild) {
    FreeBuckets(heap, table);
    table->buckets = buckets;
    table->bucketCount = newBucketCount;
    for (int32_t k = 0; k < count; ++k) LinkIntoBuckets(buckets, newBucketCount, table->order.items()[k]);
  }
  table->bucketCount = newBucketCount;
  table->threshold = newThreshold;
  return true;
}

// Makes the node an Object with storage when it is not one (content freed) or has none; false on failure, with the
// node unchanged.
bool EnsureObjectStorage(JsonNode* node) noexcept {
  if (TypeOf(*node) == JsonType::Object && node->value.members != nullptr) return true;
  if (TypeOf(*node) != JsonType::Object) return MakeObject(node);
  MemberTable* table = NewTable(node->heap, kDefaultBuckets, kDefaultCapacity);
  if (table == nullptr) return false;
  node->value.members = table;
  return true;
}

bool EnsureArrayStorage(JsonNode* node) noexcept {
  if (TypeOf(*node) == JsonType::Array && node->value.items != nullptr) return true;
  if (TypeOf(*node) != JsonType::Array) return MakeArray(node);
  NodeList* list = NewList(node->heap, kDefaultCapacity);
  if (list == nullptr) return false;
  node->value.items = list;
  return true;
}

// Makes room for `extra` more items; false leaves the list as it was.
bool ReserveItems(JsonNode* node, int64_t extra) noexcept {
  NodeList* list = node->value.items;
  int64_t needed = static_cast<int64_t>(list->count) + extra;
  if (needed <= list->capacity) return true;
  if (needed > INT32_MAX) return false;
  std::size_t capacity = GrownCapacity(list->capacity, list->count);
  if (capacity == 0) return false;
  if (static_cast<int64_t>(capacity) < needed) capacity = static_cast<std::size_t>(needed);
  auto* grown = static_cast<NodeList*>(node->heap->Alloc(ListBytes(capacity)));
  if (grown == nullptr) return false;
  std::memcpy(static_cast<void*>(grown), list, ListBytes(static_cast<std::size_t>(list->count)));
  grown->capacity = static_cast<int32_t>(capacity);
  FreeList(node->heap, list);
  node->value.items = grown;
  return true;
}

// Puts a member whose key is new at `position` of the order; the table has room (PrepareInsert succeeded).
void LinkNewMember(JsonNode* node, int32_t position, JsonString* key, int32_t hash, JsonNode* member) noexcept {
  MemberTable* table = node->value.members;
  member->key = key;
  member->keyHash = hash;
  member->parent = node;
  member->nextInBucket = nullptr;
  if (table->buckets != nullptr) LinkIntoBuckets(table->buckets, table->bucketCount, member);
  JsonNode** items = table->order.items();
  int32_t count = table->order.count;
  if (position < count) std::memmove(items + position + 1, items + position, (count - position) * sizeof(JsonNode*));
  items[position] = member;
  ++table->order.count;
}

bool PlaceMember(JsonNode* node, int64_t position, std::u16string_view key, JsonNode* member) noexcept {
  if (node == nullptr || member == nullptr) return false;
  if (!EnsureObjectStorage(node)) return false;
  int32_t hash = KeyHash(key);
  MemberTable* table = node->value.members;
  int32_t index = -1;
  bool ownEmbedded = KeyEmbedded(member);
  if (ownEmbedded && member->key->view() != key) return false;  // a block made for another key
  JsonNode* old = FindInTable(table, key, hash, &index);
  if (old != nullptr) {
    // The new member takes over the old one's hash, chain link and place in the order, and its key unless it
    // carries the key itself; a key embedded in the old member's block is copied first (the block goes).
    bool oldEmbedded = KeyEmbedded(old);
    if (!ownEmbedded) {
      if (oldEmbedded) {
        bool failed = false;
        JsonString* copy = detail::NewWideString(node->heap, key, &failed);
        if (failed) return false;
        member->key = copy;
      } else {
        member->key = old->key;
        old->key = nullptr;
      }
    } else if (!oldEmbedded) {
      detail::FreeWideString(node->heap, old->key);
      old->key = nullptr;
    }
    member->keyHash = old->keyHash;
    member->parent = node;
    member->nextInBucket = old->nextInBucket;
    if (table->buckets != nullptr) {
      JsonNode** slot = &table->buckets[BucketOf(hash, table->bucketCount)];
      while (*slot != old) slot = &(*slot)->nextInBucket;
      *slot = member;
    }
    table->order.items()[index] = member;
    old->parent = nullptr;
    FreeNode(old);
    return true;
  }
  int64_t count = table->order.count;
  if (position < 0) position = count;          // append
  if (position > count) return false;
  bool failed = false;
  JsonString* ownKey = ownEmbedded ? member->key : detail::NewWideString(node->heap, key, &failed);
  if (failed) return false;
  if (!PrepareInsert(node)) {
    if (!ownEmbedded) detail::FreeWideString(node->heap, ownKey);
    return false;
  }
  LinkNewMember(node, static_cast<int32_t>(position), ownKey, hash, member);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Keys and texts
// ---------------------------------------------------------------------------------------------------------------------
int32_t KeyHash(std::u16string_view key) noexcept {
  // Unit k contributes low × 31^(2k) + high × 31^(2k+1) = (low + 31 × high) × 961^k.
  uint32_t hash = 0;
  uint32_t power = 1;
  for (char16_t c : key) {
    hash += ((static_cast<uint32_t>(c) & 0xFFu) + (static_cast<uint32_t>(c) >> 8) * 31u) * power;
    power *= 961u;
  }
  return static_cast<int32_t>(hash);
}

namespace detail {

JsonString* NewWideString(JsonHeap* heap, std::u16string_view text, bool* failed) noexcept {
  *failed = false;
  if (text.empty()) return nullptr;
  if (text.size() > (SIZE_MAX / 2) - 64 || text.size() > UINT32_MAX - 1) {
    *failed = true;
    return nullptr;
  }
  auto* block = static_cast<JsonString*>(heap->Alloc(WideStringBytes(text.size())));
  if (block == nullptr) {
    *failed = true;
    return nullptr;
  }
  block->length = static_cast<uint32_t>(text.size());
  std::memcpy(block->chars(), text.data(), text.size() * 2);
  return block;
}

void FreeWideString(JsonHeap* heap, JsonString* text) noexcept {
  if (text != nullptr) heap->Free(text, WideStringBytes(text->length));
}

JsonNode* NewMemberNode(JsonHeap* heap, std::u16string_view key) noexcept { return AllocNode(heap, key); }

int32_t BucketCountOf(const JsonNode* node) noexcept {
  if (NodeType(node) != JsonType::Object || node->value.members == nullptr) return 0;
  return node->value.members->bucketCount;
}

int32_t ThresholdOf(const JsonNode* node) noexcept {
  if (NodeType(node) != JsonType::Object || node->value.members == nullptr) return 0;
  return node->value.members->threshold;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// Creating and setting
// ---------------------------------------------------------------------------------------------------------------------
JsonNode* NewNode(JsonHeap* heap) noexcept { return AllocNode(heap); }

JsonNode* NewObjectNode(JsonHeap* heap, int32_t bucketCount) noexcept {
  JsonNode* node = AllocNode(heap);
  if (node == nullptr) return nullptr;
  MemberTable* table = NewTable(heap, bucketCount, kDefaultCapacity);
  if (table == nullptr) {
    FreeNodeBlock(node);
    return nullptr;
  }
  node->typeCode = static_cast<int8_t>(JsonType::Object);
  node->value.members = table;
  return node;
}

JsonNode* NewArrayNode(JsonHeap* heap, int32_t capacity) noexcept {
  JsonNode* node = AllocNode(heap);
  if (node == nullptr) return nullptr;
  NodeList* list = NewList(heap, capacity);
  if (list == nullptr) {
    FreeNodeBlock(node);
    return nullptr;
  }
  node->typeCode = static_cast<int8_t>(JsonType::Array);
  node->value.items = list;
  return node;
}

JsonNode* NewBooleanNode(JsonHeap* heap, bool value) noexcept {
  JsonNode* node = AllocNode(heap);
  if (node != nullptr) SetBoolean(node, value);
  return node;
}

JsonNode* NewIntegerNode(JsonHeap* heap, int64_t value, std::string_view text) noexcept {
  JsonNode* node = AllocNode(heap);
  if (node != nullptr && !SetInteger(node, value, text)) {
    FreeNodeBlock(node);
    return nullptr;
  }
  return node;
}

JsonNode* NewRealNode(JsonHeap* heap, double value, std::string_view text) noexcept {
  JsonNode* node = AllocNode(heap);
  if (node != nullptr && !SetReal(node, value, text)) {
    FreeNodeBlock(node);
    return nullptr;
  }
  return node;
}

JsonNode* NewStringNode(JsonHeap* heap, std::u16string_view text) noexcept {
  JsonNode* node = AllocNode(heap);
  if (node != nullptr && !SetString(node, text)) {
    FreeNodeBlock(node);
    return nullptr;
  }
  return node;
}

bool SetNull(JsonNode* node) noexcept {
  if (node == nullptr) return false;
  ClearNode(node);
  node->typeCode = static_cast<int8_t>(JsonType::Null);
  return true;
}

bool SetBoolean(JsonNode* node, bool value) noexcept {
  if (node == nullptr) return false;
  ClearNode(node);
  node->typeCode = static_cast<int8_t>(JsonType::Boolean);
  node->value.boolean = value ? 1 : 0;
  StoreNumberText(node, value ? "true" : "false");  // inside the node: cannot fail
  return true;
}

bool SetInteger(JsonNode* node, int64_t value, std::string_view text) noexcept {
  if (node == nullptr) return false;
  char generated[24];
  if (text.empty()) text = std::string_view(generated, FormatInteger(value, generated));
  if (text.size() > kInlineNumber) {
    // Allocate the long text before clearing, so that a failure leaves the node as it was.
    JsonNode probe{};
    probe.heap = node->heap;
    if (!StoreNumberText(&probe, text)) return false;
    ClearNode(node);
    node->number = probe.number;
    node->numberLength = probe.numberLength;
  } else {
    ClearNode(node);
    StoreNumberText(node, text);
  }
  node->typeCode = static_cast<int8_t>(JsonType::Integer);
  node->value.integer = value;
  return true;
}

bool SetReal(JsonNode* node, double value, std::string_view text) noexcept {
  if (node == nullptr) return false;
  char generated[platform::kRealTextMax];
  if (text.empty()) text = std::string_view(generated, platform::FormatRealG13(value, generated));
  if (text.size() > kInlineNumber) {
    JsonNode probe{};
    probe.heap = node->heap;
    if (!StoreNumberText(&probe, text)) return false;
    ClearNode(node);
    node->number = probe.number;
    node->numberLength = probe.numberLength;
  } else {
    ClearNode(node);
    StoreNumberText(node, text);
  }
  node->typeCode = static_cast<int8_t>(JsonType::Real);
  node->value.real = value;
  return true;
}

bool SetString(JsonNode* node, std::u16string_view text) noexcept {
  if (node == nullptr) return false;
  bool failed = false;
  JsonString* copy = detail::NewWideString(node->heap, text, &failed);
  if (failed) return false;
  ClearNode(node);
  node->typeCode = static_cast<int8_t>(JsonType::String);
  node->value.string = copy;
  return true;
}

bool MakeObject(JsonNode* node, int32_t bucketCount) noexcept {
  if (node == nullptr) return false;
  MemberTable* table = NewTable(node->heap, bucketCount, kDefaultCapacity);
  if (table == nullptr) return false;
  ClearNode(node);
  node->typeCode = static_cast<int8_t>(JsonType::Object);
  node->value.members = table;
  return true;
}

bool MakeArray(JsonNode* node, int32_t capacity) noexcept {
  if (node == nullptr) return false;
  NodeList* list = NewList(node->heap, capacity);
  if (list == nullptr) return false;
  ClearNode(node);
  node->typeCode = static_cast<int8_t>(JsonType::Array);
  node->value.items = list;
  return true;
}

void ClearNode(JsonNode* node) noexcept {
  if (node != nullptr) ReleaseSubtree(node);
}

void FreeNode(JsonNode* node) noexcept {
  if (node == nullptr) return;
  ReleaseSubtree(node);
  FreeNodeBlock(node);
}

namespace {
// A copy of the node's own value: scalars whole, containers empty (with room for the source's children). A member's
// copy carries its key in its block.
JsonNode* CopyShallow(const JsonNode* source, JsonHeap* heap, std::u16string_view key) noexcept {
  JsonNode* node = AllocNode(heap, key);
  if (node == nullptr) return nullptr;
  bool ok;
  switch (TypeOf(*source)) {
    case JsonType::Null: ok = true; break;
    case JsonType::Real: ok = SetReal(node, source->value.real); break;
    case JsonType::Integer: ok = SetInteger(node, source->value.integer); break;
    case JsonType::Boolean: ok = SetBoolean(node, source->value.boolean != 0); break;
    case JsonType::String: ok = SetString(node, StringValue(source)); break;
    case JsonType::Array: {
      int32_t count = ChildCount(source);
      ok = MakeArray(node, count > kDefaultCapacity ? count : kDefaultCapacity);
      break;
    }
    case JsonType::Object: ok = MakeObject(node); break;
    default: ok = false; break;
  }
  if (!ok) {
    FreeNodeBlock(node);
    return nullptr;
  }
  return node;
}
}  // namespace

JsonNode* CopyNode(const JsonNode* node) noexcept { return node ? CopyNode(node, node->heap) : nullptr; }

JsonNode* CopyNode(const JsonNode* node, JsonHeap* heap) noexcept {
  if (node == nullptr || heap == nullptr) return nullptr;
  JsonNode* copyRoot = CopyShallow(node, heap, {});
  if (copyRoot == nullptr) return nullptr;
  // Walk the source and the copy side by side without recursion: the copy's child count is the index of the next
  // source child to copy, and the parent links lead back up.
  const JsonNode* source = node;
  JsonNode* copy = copyRoot;
  for (;;) {
    int32_t done = ChildCount(copy);
    if (done < ChildCount(source)) {
      const JsonNode* sourceChild = ItemAt(source, done);
      bool inObject = TypeOf(*source) == JsonType::Object;
      JsonNode* copyChild = CopyShallow(sourceChild, heap, inObject ? NodeKey(sourceChild) : std::u16string_view());
      bool placed = copyChild != nullptr &&
                    (inObject ? PutMember(copy, NodeKey(sourceChild), copyChild) : AppendItem(copy, copyChild));
      if (!placed) {
        FreeNode(copyChild);
        FreeNode(copyRoot);
        return nullptr;
      }
      if (ChildCount(sourceChild) > 0) {
        source = sourceChild;
        copy = copyChild;
      }
      continue;
    }
    if (source == node) return copyRoot;
    source = source->parent;
    copy = copy->parent;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------------------------------
JsonType NodeType(const JsonNode* node) noexcept { return node ? TypeOf(*node) : JsonType::None; }

JsonNode* NodeParent(const JsonNode* node) noexcept { return node ? node->parent : nullptr; }

int32_t ChildCount(const JsonNode* node) noexcept {
  if (node == nullptr) return 0;
  if (TypeOf(*node) == JsonType::Array) return node->value.items ? node->value.items->count : 0;
  if (TypeOf(*node) == JsonType::Object) return node->value.members ? node->value.members->order.count : 0;
  return 0;
}

std::u16string_view NodeKey(const JsonNode* node) noexcept {
  return (node && node->key) ? node->key->view() : std::u16string_view();
}

std::u16string_view StringValue(const JsonNode* node) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::String || node->value.string == nullptr) return {};
  return node->value.string->view();
}

std::string_view NumberText(const JsonNode* node) noexcept {
  if (node == nullptr || node->numberLength == 0) return {};
  if (node->numberLength == kLongNumber) return {node->number.longText->chars(), node->number.longText->length};
  return {node->number.inlineText, node->numberLength};
}

JsonNode* ItemAt(const JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  const NodeList* list = nullptr;
  if (TypeOf(*node) == JsonType::Array) list = node->value.items;
  else if (TypeOf(*node) == JsonType::Object && node->value.members) list = &node->value.members->order;
  if (list == nullptr || index >= list->count) return nullptr;
  return list->items()[index];
}

// ---------------------------------------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------------------------------------
JsonNode* GetMemberHashed(const JsonNode* node, std::u16string_view key, int32_t hash) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::Object || node->value.members == nullptr) return nullptr;
  const MemberTable* table = node->value.members;
  if (table->buckets != nullptr) {
    for (JsonNode* m = table->buckets[BucketOf(hash, table->bucketCount)]; m != nullptr; m = m->nextInBucket) {
      if (KeysEqual(m, key, hash)) return m;
    }
    return nullptr;
  }
  JsonNode* const* items = table->order.items();
  for (int32_t k = 0, n = table->order.count; k < n; ++k) {
    if (KeysEqual(items[k], key, hash)) return items[k];
  }
  return nullptr;
}

JsonNode* GetMember(const JsonNode* node, std::u16string_view key) noexcept {
  return GetMemberHashed(node, key, KeyHash(key));
}

bool PutMember(JsonNode* node, std::u16string_view key, JsonNode* member) noexcept {
  return PlaceMember(node, -1, key, member);
}

bool InsertMember(JsonNode* node, int64_t position, std::u16string_view key, JsonNode* member) noexcept {
  if (position < 0) {
    // A negative position fails for a new key; an existing key is still replaced where it stands.
    if (node == nullptr || member == nullptr || !EnsureObjectStorage(node)) return false;
    if (GetMember(node, key) == nullptr) return false;
    return PlaceMember(node, 0, key, member);
  }
  return PlaceMember(node, position, key, member);
}

bool RemoveMember(JsonNode* node, std::u16string_view key) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::Object || node->value.members == nullptr) return false;
  MemberTable* table = node->value.members;
  int32_t index = -1;
  JsonNode* member = FindInTable(table, key, KeyHash(key), &index);
  if (member == nullptr || index < 0) return false;
  UnlinkFromBuckets(table, member);
  JsonNode** items = table->order.items();
  std::memmove(items + index, items + index + 1, (table->order.count - index - 1) * sizeof(JsonNode*));
  items[--table->order.count] = nullptr;
  if (!KeyEmbedded(member)) {
    detail::FreeWideString(node->heap, member->key);
    member->key = nullptr;
  }
  member->parent = nullptr;
  FreeNode(member);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------------------------------
bool AppendItem(JsonNode* node, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr) return false;
  if (!EnsureArrayStorage(node) || !ReserveItems(node, 1)) return false;
  NodeList* list = node->value.items;
  list->items()[list->count++] = item;
  item->parent = node;
  return true;
}

bool InsertItem(JsonNode* node, int64_t index, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr) return false;
  if (!EnsureArrayStorage(node)) return false;
  NodeList* list = node->value.items;
  if (index < 0 || index > list->count) return false;
  if (!ReserveItems(node, 1)) return false;
  list = node->value.items;
  JsonNode** items = list->items();
  std::memmove(items + index + 1, items + index, (list->count - index) * sizeof(JsonNode*));
  items[index] = item;
  ++list->count;
  item->parent = node;
  return true;
}

bool ReplaceItem(JsonNode* node, int64_t index, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr || TypeOf(*node) != JsonType::Array || node->value.items == nullptr) {
    return false;
  }
  NodeList* list = node->value.items;
  if (index < 0 || index >= list->count) return false;
  JsonNode* old = list->items()[index];
  list->items()[index] = item;
  item->parent = node;
  old->parent = nullptr;
  FreeNode(old);
  return true;
}

bool RemoveItem(JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::Array || node->value.items == nullptr) return false;
  NodeList* list = node->value.items;
  if (index < 0 || index >= list->count) return false;
  JsonNode** items = list->items();
  JsonNode* old = items[index];
  std::memmove(items + index, items + index + 1, (list->count - index - 1) * sizeof(JsonNode*));
  items[--list->count] = nullptr;
  old->parent = nullptr;
  FreeNode(old);
  return true;
}

JsonNode* EnsureItem(JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  int64_t count = ChildCount(node);
  if (TypeOf(*node) != JsonType::Array) count = 0;
  if (index >= count && index - count + 1 > kMaxPadding) return nullptr;
  if (!EnsureArrayStorage(node)) return nullptr;
  NodeList* list = node->value.items;
  if (index < list->count) return list->items()[index];
  if (!ReserveItems(node, index + 1 - list->count)) return nullptr;
  list = node->value.items;
  int32_t before = list->count;
  while (list->count <= index) {
    JsonNode* item = NewNode(node->heap);
    if (item == nullptr) {
      // Take back the padding of this call: the Array ends as it was before it.
      while (list->count > before) {
        FreeNode(list->items()[--list->count]);
        list->items()[list->count] = nullptr;
      }
      return nullptr;
    }
    item->parent = node;
    list->items()[list->count++] = item;
  }
  return list->items()[index];
}

// ---------------------------------------------------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------------------------------------------------
namespace {
void QuickSort(JsonNode** item, int32_t low, int32_t high, CompareRoutine compare, int32_t userValue) noexcept {
  // The partition is the library's own (median of three at low, then the hole-moving scan), so equal items end in
  // the same order as always. Only the smaller part is sorted by recursion; the loop goes on with the larger one, so
  // the depth stays below log2(count) even when every item compares equal.
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (compare(item[low], item[high], userValue) > 0) std::swap(item[low], item[high]);
    if (compare(item[mid], item[high], userValue) > 0) std::swap(item[mid], item[high]);
    if (compare(item[mid], item[low], userValue) > 0) std::swap(item[mid], item[low]);
    JsonNode* pivot = item[low];
    int32_t i = low;
    int32_t j = high;
    while (i < j) {
      while (i < j && compare(item[j], pivot, userValue) >= 0) --j;
      if (i < j) item[i++] = item[j];
      while (i < j && compare(item[i], pivot, userValue) <= 0) ++i;
      if (i < j) item[j--] = item[i];
    }
    item[i] = pivot;
    if (i - low < high - i) {
      QuickSort(item, low, i - 1, compare, userValue);
      low = i + 1;
    } else {
      QuickSort(item, i + 1, high, compare, userValue);
      high = i - 1;
    }
  }
}

const char16_t* KeyChars(const JsonNode* node) noexcept { return node->key ? node->key->chars() : u""; }

int32_t CompareKeysAscending(const JsonNode* a, const JsonNode* b, int32_t) {
  return platform::LstrcmpW(KeyChars(a), KeyChars(b));
}
int32_t CompareKeysDescending(const JsonNode* a, const JsonNode* b, int32_t) {
  return platform::LstrcmpW(KeyChars(b), KeyChars(a));
}
int32_t CompareKeysAscendingNoCase(const JsonNode* a, const JsonNode* b, int32_t) {
  return platform::LstrcmpiW(KeyChars(a), KeyChars(b));
}
int32_t CompareKeysDescendingNoCase(const JsonNode* a, const JsonNode* b, int32_t) {
  return platform::LstrcmpiW(KeyChars(b), KeyChars(a));
}
}  // namespace

void SortNodeList(JsonNode** items, int32_t count, CompareRoutine compare, int32_t userValue) noexcept {
  if (items == nullptr || compare == nullptr || count < 2) return;
  QuickSort(items, 0, count - 1, compare, userValue);
}

void SortChildren(JsonNode* node, CompareRoutine compare, int32_t userValue) noexcept {
  if (node == nullptr) return;
  if (TypeOf(*node) == JsonType::Array && node->value.items) {
    SortNodeList(node->value.items->items(), node->value.items->count, compare, userValue);
  } else if (TypeOf(*node) == JsonType::Object && node->value.members) {
    SortNodeList(node->value.members->order.items(), node->value.members->order.count, compare, userValue);
  }
}

bool SortMembersByKey(JsonNode* node, bool descending, bool ignoreCase) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::Object || node->value.members == nullptr) return false;
  CompareRoutine compare = ignoreCase ? (descending ? CompareKeysDescendingNoCase : CompareKeysAscendingNoCase)
                                      : (descending ? CompareKeysDescending : CompareKeysAscending);
  SortChildren(node, compare, 0);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Reading values
// ---------------------------------------------------------------------------------------------------------------------
int64_t TruncateToInt64(double value) noexcept {
  // NaN fails both comparisons. 2^63 is exact in a double; anything from it on, or below -2^63, is out of range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int64_t ReadInt64Text(std::u16string_view text) noexcept {
  std::size_t k = 0;
  while (k < text.size() && (text[k] == u' ' || (text[k] >= u'\t' && text[k] <= u'\r'))) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) negative = text[k++] == u'-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool saturated = false;
  for (; k < text.size() && text[k] >= u'0' && text[k] <= u'9'; ++k) {
    uint64_t digit = static_cast<uint64_t>(text[k] - u'0');
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) return negative ? INT64_MIN : INT64_MAX;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool ReadBool(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return std::fabs(node->value.real) > 0.0000001;
    case JsonType::Integer:
      return node->value.integer != 0;
    case JsonType::Boolean:
      return node->value.boolean != 0;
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
    if (n == sizeof buffer || c >= 0x80) break;
    buffer[n++] = static_cast<char>(c);
  }
  if (n == sizeof buffer && text.size() > n) {
    // Longer texts (many leading blanks or digits) are read in full.
    std::size_t length = 0;
    while (length < text.size() && text[length] < 0x80) ++length;
    char* big = static_cast<char*>(std::malloc(length));
    if (big == nullptr) return 0.0;
    for (std::size_t k = 0; k < length; ++k) big[k] = static_cast<char>(text[k]);
    double value = platform::ReadDecimalReal(big, length);
    std::free(big);
    return value;
  }
  return platform::ReadDecimalReal(buffer, n);
}
}  // namespace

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
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(node->value.real))));
    case JsonType::Integer:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(node->value.integer)));
    case JsonType::Boolean:
      return node->value.boolean ? 1 : 0;
    case JsonType::String:
      // Tree strings carry their terminator, which StrToIntW reads up to.
      return platform::StrToIntW(node->value.string ? node->value.string->chars() : u"");
    default:
      return 0;
  }
}

}  // namespace xt::json
