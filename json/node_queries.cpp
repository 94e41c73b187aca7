// What a node is: its type, parent, heap, child count, key, String text and children by position.
#include "json/container_storage.h"
#include "json/node_internals.h"

namespace xt::json {

using detail::ParentOf;
using detail::TableOf;

JsonType NodeType(const JsonNode* node) noexcept { return node ? TypeOf(*node) : JsonType::None; }

JsonNode* NodeParent(const JsonNode* node) noexcept { return node ? ParentOf(node) : nullptr; }

JsonHeap* NodeHeap(const JsonNode* node) noexcept { return node ? JsonHeap::Of(node) : nullptr; }

// A container whose storage pointer is still null counts as empty, and a scalar has no children,
// so 0 can mean a null node, a scalar or an empty container.
int32_t ChildCount(const JsonNode* node) noexcept {
  if (node == nullptr) return 0;
  if (TypeOf(*node) == JsonType::Array) return node->value.items ? node->value.items->count : 0;
  if (TypeOf(*node) == JsonType::Object) return node->value.members ? node->value.members->count : 0;
  return 0;
}

// The entry is found by comparing node pointers across the parent's whole table, so the cost grows
// with the member count. An empty result stands both for a node without a key and for a member
// whose key is empty.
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

std::u16string_view StringValue(const JsonNode* node) noexcept {
  if (node == nullptr || TypeOf(*node) != JsonType::String) return {};
  // This view points into the node itself, so it is valid only while the node lives and keeps its
  // value.
  if (detail::IsInlineString(*node)) return {reinterpret_cast<const char16_t*>(node->text), node->textLength};
  return node->value.string ? node->value.string->view() : std::u16string_view();
}

JsonNode* ItemAt(const JsonNode* node, int64_t index) noexcept {
  if (node == nullptr || index < 0) return nullptr;
  if (TypeOf(*node) == JsonType::Array) {
    const NodeList* list = node->value.items;
    // The comparison is made in 64 bits before subscripting, so an index such as 4294967296 is
    // rejected instead of wrapping to item 0.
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

}  // namespace xt::json
