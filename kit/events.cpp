/*
 * Finds a field by its i686 offset and reads its value from a raw record. FieldAt in each view
 * passes its record and its Fields() table to ReadField, which matches on i686Offset but reads at
 * offset, the field's place in this build. Text and byte results point into memory the record
 * holds or refers to, so they must not outlive it.
 */
#include "kit/events.h"

#include <cstring>

namespace xt::kit {

namespace detail {

std::string_view BytesOf(const XtBytesBlock* block) noexcept {
  if (block == nullptr || block->length <= 0) return {};
  // block + 1 steps over the header, so a block {1, 5} gives the five bytes that follow it.
  return {reinterpret_cast<const char*>(block + 1), static_cast<std::size_t>(block->length)};
}

FieldValue ReadField(const void* record, std::span<const FieldInfo> fields, std::size_t i686Offset) noexcept {
  FieldValue value;
  const auto* base = static_cast<const unsigned char*>(record);
  for (const FieldInfo& field : fields) {
    // Only a field's starting offset matches: 32 finds text32, but 34 falls inside it and leaves
    // value.field null.
    if (field.i686Offset != i686Offset) continue;
    value.field = &field;
    // The records are packed on i686, so a field is read through memcpy rather than a typed pointer.
    switch (field.kind) {
      case FieldKind::kInt64: {
        int64_t number = 0;
        std::memcpy(&number, base + field.offset, sizeof number);
        value.number = number;
        break;
      }
      case FieldKind::kInt32: {
        int32_t number = 0;
        std::memcpy(&number, base + field.offset, sizeof number);
        value.number = number;
        break;
      }
      case FieldKind::kText: {
        const char* text = nullptr;
        std::memcpy(&text, base + field.offset, sizeof text);
        // A null pointer and an empty string both give empty bytes; this flag alone tells them
        // apart.
        value.null = text == nullptr;
        value.bytes = TextOf(text);
        break;
      }
      case FieldKind::kBytes: {
        const XtBytesBlock* block = nullptr;
        std::memcpy(&block, base + field.offset, sizeof block);
        value.null = block == nullptr;
        value.bytes = BytesOf(block);
        break;
      }
      case FieldKind::kPlain:
        value.bytes = {reinterpret_cast<const char*>(base + field.offset), field.width};
        break;
    }
    return value;
  }
  return value;
}

}  // namespace detail

// named is false for text32 at i686 offset 32 and true for senderAccount.
#define XT_KIT_FIELD_INFO(Record, kind, name, width, i686, x64)             \
  FieldInfo{#name, detail::KindOf(#kind), width, i686, offsetof(Record, name), \
            !detail::IsOffsetName(#name, #kind, i686)},
#define XT_KIT_DEFINE_FIELDS(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  std::span<const FieldInfo> Name::Fields() noexcept {                                         \
    static constexpr FieldInfo kFields[] = {FIELDS(XT_KIT_FIELD_INFO, Record)};                \
    return kFields;                                                                            \
  }
#define XT_KIT_NO_FIELDS(Name, name, Registration, key)
XT_EVENT_TABLE(XT_KIT_DEFINE_FIELDS, XT_KIT_NO_FIELDS)

}  // namespace xt::kit
