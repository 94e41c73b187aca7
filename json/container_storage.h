// Storage of the two containers, internal to json/: the sizes of NodeList and MemberTable blocks, the rules by which
// they grow, the member index of large Objects, and the steps that give a node the storage of its kind. Not
// thread-safe, like the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_heap.h"
#include "json/json_node.h"

namespace xt::json::detail {

// ---------------------------------------------------------------------------------------------------------------------
// Block sizes and growth
// ---------------------------------------------------------------------------------------------------------------------
// The bytes of a list or table block; 0 when they do not fit a size_t (such a block cannot exist, and asking for
// the wrapped size would hand out a block smaller than its capacity).
std::size_t ListBytes(std::size_t capacity) noexcept;
std::size_t IndexSlots(int32_t bits) noexcept;
std::size_t TableBytes(std::size_t capacity, int32_t indexBits) noexcept;
std::size_t TableBytesOf(const MemberTable* table) noexcept;
// The index size for a table of `capacity` entries: none up to the linear size, else room for a load of at most 3/4.
int32_t IndexBitsFor(std::size_t capacity) noexcept;
// The next capacity of a full list (capacity × 2 + 1); 0 when the list cannot grow any more.
std::size_t GrownCapacity(int32_t capacity, int32_t count) noexcept;
// The member count at which a table of `bucketCount` buckets grows (bucketCount × 0.75, truncated).
int32_t ThresholdFor(int32_t bucketCount) noexcept;
bool GrowBuckets(int32_t* bucketCount) noexcept;
// The bucket count a table starting with `start` buckets has after `count` members were put into it one by one.
bool BucketsAfter(int32_t start, int64_t count, int32_t* bucketCount) noexcept;

NodeList* NewList(BlockCache& blocks, int32_t capacity) noexcept;
void FreeList(BlockCache& blocks, NodeList* list) noexcept;
MemberTable* NewTable(BlockCache& blocks, int32_t bucketCount, int32_t capacity) noexcept;
void FreeTable(BlockCache& blocks, MemberTable* table) noexcept;

// An Object's table, or null for any other node and for an Object without storage.
MemberTable* TableOf(const JsonNode* node) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Giving a node storage
// ---------------------------------------------------------------------------------------------------------------------
// The node becomes an empty Object or Array (its content freed); false, with the node unchanged, on failure.
bool MakeObjectWith(JsonNode* node, int32_t bucketCount, BlockCache& blocks) noexcept;
bool MakeArrayWith(JsonNode* node, int32_t capacity, BlockCache& blocks) noexcept;
// Makes the node an Object (or Array) with storage when it is not one (content freed) or has none; false on failure,
// with the node unchanged.
bool EnsureObjectStorage(JsonNode* node, BlockCache& blocks) noexcept;
bool EnsureArrayStorage(JsonNode* node, BlockCache& blocks) noexcept;
// Makes room for `extra` more items; false leaves the list as it was.
bool ReserveItems(JsonNode* node, int64_t extra, BlockCache& blocks) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// The member index
// ---------------------------------------------------------------------------------------------------------------------
// Enters the table's entry into its index (the index has room); the hashed form takes IndexHash of its key.
void IndexEntry(MemberTable* table, int32_t entry) noexcept;
void IndexEntryHashed(MemberTable* table, int32_t entry, uint32_t hash) noexcept;
// The index made afresh from the entries (after the entries moved).
void RebuildIndex(MemberTable* table) noexcept;


}  // namespace xt::json::detail
