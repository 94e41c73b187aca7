// Array items: appending, inserting, replacing, removing and padding them, and building a parsed Array's list.
#include <cstring>

#include "json/container_storage.h"
#include "json/node_internals.h"

namespace xt::json {

using detail::EnsureArrayStorage;
using detail::ReserveItems;
using detail::SetParent;

namespace detail {

// Only the node pointers are taken from `children`; keys are ignored and, unlike in
// AppendItemCached, no parent links are set. `array` is written last, so a false return leaves it
// untouched.
bool BuildArray(JsonNode* array, const MemberEntry* children, std::size_t count, BlockCache& blocks) noexcept {
  if (count > static_cast<std::size_t>(INT32_MAX)) return false;
  std::size_t bytes = detail::ListBytes(count);
  if (bytes == 0) return false;
  // The header and every item are written: the block need not be zero-filled first.
  auto* list = static_cast<NodeList*>(blocks.AllocToFill(bytes));
  if (list == nullptr) return false;
  list->capacity = static_cast<int32_t>(count);
  JsonNode** items = list->items();
  for (std::size_t k = 0; k < count; ++k) items[k] = children[k].node;
  list->count = static_cast<int32_t>(count);
  array->value.items = list;
  return true;
}

// Works with the caller's BlockCache and does not call NoteEdit, which AppendItem does before
// coming here. On false, `item` has not been linked and still belongs to the caller.
bool AppendItemCached(JsonNode* node, JsonNode* item, BlockCache& blocks) noexcept {
  if (node == nullptr || item == nullptr) return false;
  if (!EnsureArrayStorage(node, blocks) || !ReserveItems(node, 1, blocks)) return false;
  NodeList* list = node->value.items;
  list->items()[list->count++] = item;
  SetParent(item, node);
  return true;
}

}  // namespace detail

bool AppendItem(JsonNode* node, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return detail::AppendItemCached(node, item, blocks);
}

// Valid positions run from 0 to the count inclusive; an index equal to the count appends.
bool InsertItem(JsonNode* node, int64_t index, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  if (!EnsureArrayStorage(node, blocks)) return false;
  NodeList* list = node->value.items;
  if (index < 0 || index > list->count) return false;
  if (!ReserveItems(node, 1, blocks)) return false;
  // Read again because ReserveItems may have put a larger list in the node.
  list = node->value.items;
  JsonNode** items = list->items();
  // The ranges overlap, hence memmove. With 4 items and index 1, slots 1 to 3 move to 2 to 4; at
  // the end nothing moves.
  std::memmove(static_cast<void*>(items + index + 1), items + index,
               static_cast<std::size_t>(list->count - index) * sizeof(JsonNode*));
  items[index] = item;
  ++list->count;
  SetParent(item, node);
  return true;
}

// Unlike InsertItem, this never turns the node into an Array, and an index equal to the count is
// refused.
bool ReplaceItem(JsonNode* node, int64_t index, JsonNode* item) noexcept {
  if (node == nullptr || item == nullptr || TypeOf(*node) != JsonType::Array || node->value.items == nullptr) {
    return false;
  }
  NodeList* list = node->value.items;
  if (index < 0 || index >= list->count) return false;
  detail::NoteEdit(node);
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
  // With 5 items and index 1, slots 2 to 4 move down to 1 to 3, and the stale pointer left in slot
  // 4 is cleared next.
  std::memmove(static_cast<void*>(items + index), items + index + 1,
               static_cast<std::size_t>(list->count - index - 1) * sizeof(JsonNode*));
  items[--list->count] = nullptr;
  SetParent(old, nullptr);
  FreeNode(old);
  return true;
}

// Returns the item at `index`, first filling the gap up to it with Null nodes.
JsonNode* EnsureItem(JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  int64_t count = ChildCount(node);
  if (TypeOf(*node) != JsonType::Array) count = 0;
  // Limits the nodes one call may create: with 3 items, index 7 needs 5. Checked before NoteEdit,
  // so a refused index changes nothing.
  if (index >= count && index - count + 1 > kMaxPadding) return nullptr;
  if (index < count) return node->value.items->items()[index];  // nothing to change
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  if (!EnsureArrayStorage(node, blocks)) return nullptr;
  NodeList* list = node->value.items;
  // The count is taken afresh from the list, since the reservation below needs `index` to be at or
  // past it.
  if (index < list->count) return list->items()[index];
  // Room for all the padding is reserved at once, so the loop never has to grow the list.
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
    // The count rises only once a node exists, so the rollback above frees exactly the items this
    // call added.
    list->items()[list->count++] = item;
  }
  return list->items()[index];
}

}  // namespace xt::json
