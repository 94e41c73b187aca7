// Creating nodes and setting their values: scalars with their texts, Strings, empty containers.
#include <cstring>

#include "json/container_storage.h"
#include "json/node_internals.h"
#include "json/scalar_values.h"
#include "platform/number_text.h"

namespace xt::json {

using detail::MakeArrayWith;
using detail::MakeObjectWith;
using detail::SetBooleanWith;
using detail::SetIntegerWith;
using detail::SetRealWith;
using detail::SetStringWith;
using detail::kInlineString;

namespace detail {

// Bytes for the header plus one unit more than the text: ten units need the header and 22 bytes.
// NewWideString allocates by this formula and FreeText computes the size again from the stored
// length, so both must keep using it.
std::size_t WideStringBytes(std::size_t length) noexcept { return sizeof(JsonString) + (length + 1) * 2; }

// A null result alone does not mean failure, as the empty text has no block either. Callers must
// look at *failed to tell the two apart.
JsonString* NewWideString(BlockCache& blocks, std::u16string_view text, bool* failed) noexcept {
  *failed = false;
  if (text.empty()) return nullptr;
  // The first bound keeps the byte count from wrapping around; the second keeps the length within
  // the 32-bit field that stores it.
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

// Clears the node and stores a scalar of the type with a prepared number text.
void StoreScalar(JsonNode* node, JsonType type, JsonNode::Value value, const PreparedText& text,
                 BlockCache& blocks) noexcept {
  // Clearing has to come first: the assignments below overwrite the tag and value through which
  // the old content is reached. Nothing from here on reports failure, so whatever can fail must be
  // done by the caller beforehand.
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(type);
  node->value = value;
  ApplyText(node, text);
}

// The text is prepared before StoreScalar clears the node, which is what leaves the old value
// intact when this returns false. A caller's own text is stored as given and is not checked
// against the value.
bool SetIntegerWith(JsonNode* node, int64_t value, std::string_view text, BlockCache& blocks) noexcept {
  // Declared at function level because the prepared text may still view these characters when
  // StoreScalar applies them.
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
  // Zeroing the 64-bit member first gives the bytes that the boolean member may not cover a
  // defined value.
  v.integer = 0;
  v.boolean = value ? 1 : 0;
  StoreScalar(node, JsonType::Boolean, v, prepared, blocks);
}

bool SetStringWith(JsonNode* node, std::u16string_view text, BlockCache& blocks) noexcept {
  JsonString* copy = nullptr;
  // Only a text too long for the node needs a block, and it is allocated before the old content is
  // cleared. Shorter texts therefore cannot fail.
  if (text.size() > detail::kInlineStringUnits) {
    bool failed = false;
    copy = NewWideString(blocks, text, &failed);
    if (failed) return false;
  }
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(JsonType::String);
  if (copy != nullptr) {
    node->value.string = copy;
  } else if (!text.empty()) {
    // The flag tells StringValue to read the units from the node instead of following
    // value.string. An empty text gets neither flag nor block, so it reads as empty only if
    // value.string is null after ClearContent.
    node->tag = static_cast<uint8_t>(node->tag | kInlineString);
    node->textLength = static_cast<uint8_t>(text.size());
    std::memcpy(node->text, text.data(), text.size() * sizeof(char16_t));
  }
  return true;
}


// Unlike SetStringWith, this clears nothing and only adds the inline flag to the tag, so the node
// must already be tagged String and hold no content. On failure value.string is null and the node
// reads as an empty String.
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

// An empty key is represented by null with *failed false, so code that reads keys has to accept a
// null pointer.
JsonString* NewKey(BlockCache& blocks, std::u16string_view key, bool* failed) noexcept {
  return NewWideString(blocks, key, failed);
}

// The block's size is derived from its length field, so that field must not change after
// allocation.
void FreeText(BlockCache& blocks, JsonString* text) noexcept {
  if (text != nullptr) blocks.Free(text, WideStringBytes(text->length));
}

}  // namespace detail

// Like the other creators below, this starts from a Null node and works through a BlockCache that
// lives for this one operation.
JsonNode* NewNode(JsonHeap* heap) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  return detail::AllocNode(blocks, JsonType::Null);
}

JsonNode* NewObjectNode(JsonHeap* heap, int32_t bucketCount) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node == nullptr) return nullptr;
  // The node is not yet linked to any parent, so on failure it has to be freed here or nothing
  // would refer to it any more.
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

// There is no failure path after the node is allocated, because SetBooleanWith needs no block for
// its text.
JsonNode* NewBooleanNode(JsonHeap* heap, bool value) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  if (node != nullptr) SetBooleanWith(node, value, blocks);
  return node;
}

JsonNode* NewIntegerNode(JsonHeap* heap, int64_t value, std::string_view text) noexcept {
  if (heap == nullptr) return nullptr;
  BlockCache blocks(heap);
  JsonNode* node = detail::AllocNode(blocks, JsonType::Null);
  // Failure here means that the number's text could not be stored; the half-made node is freed and
  // the caller sees the same null as for a failed node allocation.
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

// The public setters share one order: reject null, call NoteEdit while the old value is still in
// place, then change the node through a cache on its own heap.
bool SetNull(JsonNode* node) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  detail::ClearContent(node, blocks);
  node->tag = static_cast<uint8_t>(JsonType::Null);
  return true;
}

bool SetBoolean(JsonNode* node, bool value) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  SetBooleanWith(node, value, blocks);
  return true;
}

// False means either a null node or a failed allocation. In the second case the old value remains,
// although NoteEdit has already been called.
bool SetInteger(JsonNode* node, int64_t value, std::string_view text) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return SetIntegerWith(node, value, text, blocks);
}

bool SetReal(JsonNode* node, double value, std::string_view text) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return SetRealWith(node, value, text, blocks);
}

bool SetString(JsonNode* node, std::u16string_view text) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return SetStringWith(node, text, blocks);
}

// MakeObjectWith does the conversion for this function and for NewObjectNode, so bucketCount is
// passed on unchanged in both.
bool MakeObject(JsonNode* node, int32_t bucketCount) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return MakeObjectWith(node, bucketCount, blocks);
}

bool MakeArray(JsonNode* node, int32_t capacity) noexcept {
  if (node == nullptr) return false;
  detail::NoteEdit(node);
  BlockCache blocks(NodeHeap(node));
  return MakeArrayWith(node, capacity, blocks);
}

}  // namespace xt::json
