// Freeing a node's content or a whole subtree, without recursion and without allocation.
#include <cstring>

#include "json/container_storage.h"
#include "json/node_internals.h"
#include "json/scalar_values.h"

namespace xt::json {

using detail::FreeList;
using detail::FreeNumberText;
using detail::FreeTable;
using detail::ParentOf;

namespace {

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
      detail::FreeKey(blocks, entry.key);
      entry = MemberEntry{nullptr, nullptr};
      return child;
    }
    default:
      return nullptr;
  }
}

// A node that owns an arena nobody edited: every block below it is the arena's, which goes whole, and the node is
// left without content. False for any other node.
bool DropUneditedArena(JsonNode* node) noexcept {
  Arena* arena = detail::OwnedArena(node);
  if (arena == nullptr || arena->edited()) return false;
  arena->Release();
  detail::SetOwnedArena(node, nullptr);
  std::memset(node->text, 0, sizeof node->text);
  node->value.integer = 0;
  return true;
}

// Frees the blocks a node owns directly once its children are gone, and empties its value and text. The arena the
// node owns, if any, goes last: the node's own blocks lie in it.
void FreeOwnBlocks(JsonNode* node, BlockCache& blocks) noexcept {
  Arena* arena = detail::OwnedArena(node);
  switch (TypeOf(*node)) {
    case JsonType::String:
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
  node->value.integer = 0;
  FreeNumberText(node, blocks);
  if (arena != nullptr) arena->Release();
}

// Frees everything below `top` without recursion and without allocation: the walk goes down through the last
// remaining child that has children of its own and back up through the parent links, popping each child from its
// container as it goes; childless children are freed on the spot. A tree in an arena that no edit touched is not
// walked: its arena goes whole.
void ReleaseSubtree(JsonNode* top, BlockCache& blocks) noexcept {
  if (DropUneditedArena(top)) return;
  JsonNode* node = top;
  for (;;) {
    JsonNode* child = PopLastChild(node, blocks);
    if (child != nullptr) {
      if (DropUneditedArena(child)) {
        blocks.Free(child, sizeof(JsonNode));
      } else if (HasChildren(child)) {
        node = child;
      } else {
        FreeOwnBlocks(child, blocks);
        blocks.Free(child, sizeof(JsonNode));
      }
      continue;
    }
    FreeOwnBlocks(node, blocks);
    if (node == top) return;
    JsonNode* up = ParentOf(node);
    blocks.Free(node, sizeof(JsonNode));
    node = up;
  }
}

}  // namespace

namespace detail {

void FreeTree(JsonNode* node, BlockCache& blocks) noexcept {
  if (node == nullptr) return;
  ReleaseSubtree(node, blocks);
  blocks.Free(node, sizeof(JsonNode));
}

void ClearContent(JsonNode* node, BlockCache& blocks) noexcept { ReleaseSubtree(node, blocks); }

}  // namespace detail

void ClearNode(JsonNode* node) noexcept {
  if (node == nullptr) return;
  BlockCache blocks(NodeHeap(node));
  detail::ClearContent(node, blocks);
}

void FreeNode(JsonNode* node) noexcept {
  if (node == nullptr) return;
  BlockCache blocks(NodeHeap(node));
  detail::FreeTree(node, blocks);
}

}  // namespace xt::json
