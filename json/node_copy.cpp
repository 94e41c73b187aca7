// Deep copies of nodes, and moving a detached node's content into another node.
#include <cstring>

#include "json/container_storage.h"
#include "json/node_internals.h"
#include "json/scalar_values.h"

namespace xt::json {

using detail::BucketsAfter;
using detail::IndexEntry;
using detail::NewList;
using detail::NewTable;
using detail::SetBooleanWith;
using detail::SetIntegerWith;
using detail::SetRealWith;
using detail::SetStringWith;
using detail::ParentOf;
using detail::SetParent;

namespace {

// A copy of the node's own value: scalars whole, containers empty with room for the source's children.
JsonNode* CopyShallow(const JsonNode* source, BlockCache& blocks) noexcept {
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node == nullptr) return nullptr;
  bool ok = true;
  switch (TypeOf(*source)) {
    case JsonType::Null: break;
    case JsonType::Real: ok = SetRealWith(node, detail::RealOf(source), {}, blocks); break;
    case JsonType::Integer: ok = SetIntegerWith(node, source->value.integer, {}, blocks); break;
    case JsonType::Boolean: SetBooleanWith(node, source->value.boolean != 0, blocks); break;
    case JsonType::String: ok = SetStringWith(node, StringValue(source), blocks); break;
    case JsonType::Array: {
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
      MemberTable* table = BucketsAfter(kDefaultBuckets, count, &buckets) ? NewTable(blocks, buckets, count) : nullptr;
      ok = table != nullptr;
      node->tag = static_cast<uint8_t>(JsonType::Object);
      node->value.members = table;
      break;
    }
    default: ok = false; break;
  }
  if (!ok) {
    detail::FreeTree(node, blocks);
    return nullptr;
  }
  return node;
}

}  // namespace

namespace detail {

void MoveContent(JsonNode* target, JsonNode* donor, BlockCache& blocks) noexcept {
  NoteEdit(target);
  ClearContent(target, blocks);
  target->tag = donor->tag;
  target->textLength = donor->textLength;
  std::memcpy(target->text, donor->text, sizeof target->text);
  target->value = donor->value;
  for (int32_t k = 0, n = ChildCount(target); k < n; ++k) SetParent(ItemAt(target, k), target);
  donor->tag = static_cast<uint8_t>(JsonType::Null);
  donor->textLength = 0;
  std::memset(donor->text, 0, sizeof donor->text);
  donor->value.integer = 0;
  FreeTree(donor, blocks);
}

}  // namespace detail

JsonNode* CopyNode(const JsonNode* node) noexcept { return node ? CopyNode(node, NodeHeap(node)) : nullptr; }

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
    int32_t done = ChildCount(copy);
    if (done < ChildCount(source)) {
      const JsonNode* sourceChild = ItemAt(source, done);
      JsonNode* copyChild = CopyShallow(sourceChild, blocks);
      bool placed = copyChild != nullptr;
      if (placed && TypeOf(*copy) == JsonType::Object) {
        const JsonString* key = source->value.members->entries()[done].key;
        bool failed = false;
        JsonString* keyCopy = detail::NewKey(blocks, detail::KeyView(key), &failed);
        placed = !failed;
        if (placed) {
          MemberTable* table = copy->value.members;
          table->entries()[done] = MemberEntry{copyChild, keyCopy};
          if (table->indexBits != 0) IndexEntry(table, done);
          table->count = done + 1;
        }
      } else if (placed) {
        NodeList* list = copy->value.items;
        list->items()[done] = copyChild;
        list->count = done + 1;
      }
      if (!placed) {
        detail::FreeTree(copyChild, blocks);
        detail::FreeTree(copyRoot, blocks);
        return nullptr;
      }
      SetParent(copyChild, copy);
      if (ChildCount(sourceChild) > 0) {
        source = sourceChild;
        copy = copyChild;
      }
      continue;
    }
    if (source == node) return copyRoot;
    source = ParentOf(source);
    copy = ParentOf(copy);
  }
}

}  // namespace xt::json
