/*
 * Builds, reads and frees the records a host hands to a plugin. Fields are named by their i686
 * offset whatever the platform; PlatformOffsets merges the known fields with a value's own, checks
 * them and maps each to its place in memory, and building, freeing and reading a record start from
 * that layout. A record is a host block whose Text fields point at blocks of their own, so freeing
 * goes from the inside out.
 */
#include "host/record_layout.h"

#include <algorithm>
#include <cstring>

#include "contract/host_contract.h"
#include "host/host_blocks.h"

namespace xt::host {

namespace {

// The known fields of the contract's list records (XT_LIST_RECORD_TABLE): their Texts and nested Text arrays, by
// i686 offset. Plain runs are the host's and not listed.
#define XT_KNOWN_FIELD_TEXT(i686) FieldLayout{i686, FieldKind::Text},
#define XT_KNOWN_FIELD_TEXT_ARRAY(i686) FieldLayout{i686, FieldKind::TextArray},
#define XT_KNOWN_FIELD_PLAIN(i686)
// Pastes the table's kind onto XT_KNOWN_FIELD_ to pick the macro; PLAIN expands to nothing and so
// drops out of the list.
#define XT_KNOWN_FIELD(Record, kind, name, width, i686, x64) XT_KNOWN_FIELD_##kind(i686)
// One array for each record of the table. A record needs at least one Text or Text array, as C++
// has no empty arrays.
#define XT_KNOWN_FIELDS(Record, i686Size, x64Size, FIELDS) \
  constexpr FieldLayout kKnown##Record[] = {FIELDS(XT_KNOWN_FIELD, Record)};
XT_LIST_RECORD_TABLE(XT_KNOWN_FIELDS)

constexpr std::size_t I686Width(FieldKind kind) { return kind == FieldKind::Int64 ? 8 : 4; }
[[maybe_unused]] constexpr std::size_t PlatformWidth(FieldKind kind) {
  return kind == FieldKind::Int64 ? 8 : kind == FieldKind::Int32 ? 4 : sizeof(void*);
}
// Rounds up to a multiple of the alignment: 20 with 8 gives 27 / 8 * 8 = 24.
[[maybe_unused]] constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

char* CopyText(const std::string& text) { return NewHostText(text); }

}  // namespace

// A kind without a case here has no known fields, which is no error: its layout then rests on the
// value alone.
std::span<const FieldLayout> KnownFields(RecordKind kind) noexcept {
  switch (kind) {
    case RecordKind::FriendInfo:
      return kKnownXtFriendInfo;
    case RecordKind::GroupListItem:
      return kKnownXtGroupListItem;
    case RecordKind::GroupMemberInfo:
      return kKnownXtGroupMemberInfo;
    default:
      return {};
  }
}

// Uses the last table entry, so the table must list the fields by rising offset; a last Text at 12
// gives 12 + 4 = 16.
uint32_t KnownI686Size(RecordKind kind) noexcept {
  auto fields = KnownFields(kind);
  if (fields.empty()) return 0;
  const FieldLayout& last = fields.back();
  return last.i686Offset + static_cast<uint32_t>(I686Width(last.kind));
}

std::optional<PlatformLayout> PlatformOffsets(RecordKind kind, const RecordValue& value, std::string* error) {
  std::vector<FieldLayout> layouts(KnownFields(kind).begin(), KnownFields(kind).end());
  for (const RecordField& field : value.fields) {
    // A field that is already listed is not added twice, but its kind must agree, since the kind
    // decides the width.
    auto same = std::find_if(layouts.begin(), layouts.end(),
                             [&](const FieldLayout& s) { return s.i686Offset == field.i686Offset; });
    if (same == layouts.end()) {
      layouts.push_back({field.i686Offset, field.kind});
    } else if (same->kind != field.kind) {
      if (error) *error = "the field at offset " + std::to_string(field.i686Offset) + " has another kind in " +
                          std::string(RecordKindName(kind));
      return std::nullopt;
    }
  }
  // Sorted so that each field need be compared only with the end of the one before: after an Int64
  // at 8, which ends at 16, a field at 12 is refused.
  std::sort(layouts.begin(), layouts.end(),
            [](const FieldLayout& a, const FieldLayout& b) { return a.i686Offset < b.i686Offset; });
  std::size_t end = 0;
  for (const FieldLayout& shape : layouts) {
    if (shape.i686Offset < end) {
      if (error) *error = "the field at offset " + std::to_string(shape.i686Offset) + " overlaps the one before it";
      return std::nullopt;
    }
    if (shape.i686Offset % 4 != 0) {
      if (error) *error = "the field at offset " + std::to_string(shape.i686Offset) + " is not 4-byte aligned";
      return std::nullopt;
    }
    end = shape.i686Offset + I686Width(shape.kind);
  }
  std::size_t i686Size = std::max<std::size_t>(end, KnownI686Size(kind));
  // Size 0 means not given, and the record then ends with its last field; a given size may add
  // room at the end but not cut a field off.
  if (value.i686Size != 0) {
    if (value.i686Size < i686Size) {
      if (error) *error = "the record size " + std::to_string(value.i686Size) + " is smaller than its fields";
      return std::nullopt;
    }
    i686Size = value.i686Size;
  }

  PlatformLayout layout;
#if XT_RECORDS_I686
  for (const FieldLayout& shape : layouts) layout.fields.push_back({shape, shape.i686Offset});
  layout.size = i686Size;
#else
  // Each pointer widens to 8 bytes; plain runs between fields keep their width; natural alignment.
  std::size_t at = 0;
  std::size_t i686End = 0;
  for (const FieldLayout& shape : layouts) {
    // The plain bytes since the previous field, then padding. With a Text at 0 and one at 12, the
    // first takes bytes 0 to 7, the gap of 12 - 4 = 8 bytes follows, and the second lands at 16.
    at += shape.i686Offset - i686End;
    at = AlignUp(at, PlatformWidth(shape.kind));
    layout.fields.push_back({shape, at});
    at += PlatformWidth(shape.kind);
    i686End = shape.i686Offset + I686Width(shape.kind);
  }
  at += i686Size - i686End;
  // At least 1 before rounding, so a record with no fields and no size still gets 8 bytes.
  layout.size = AlignUp(std::max<std::size_t>(at, 1), 8);
#endif
  return layout;
}

// Null means failure; a bad layout is found before anything is allocated.
void* BuildRecord(RecordKind kind, const RecordValue& value, std::string* error) {
  auto layout = PlatformOffsets(kind, value, error);
  if (!layout) return nullptr;
  auto* block = static_cast<unsigned char*>(NewHostBlock(layout->size));
  if (block == nullptr) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  for (const RecordField& field : value.fields) {
    // This search always succeeds: PlatformOffsets has placed every field of the value.
    auto placed = std::find_if(layout->fields.begin(), layout->fields.end(),
                               [&](const PlatformField& p) { return p.shape.i686Offset == field.i686Offset; });
    unsigned char* at = block + placed->offset;
    switch (field.kind) {
      case FieldKind::Int32: {
        auto v = static_cast<int32_t>(field.integer);
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case FieldKind::Int64:
        std::memcpy(at, &field.integer, sizeof field.integer);
        break;
      case FieldKind::Text: {
        char* text = CopyText(field.text);
        std::memcpy(at, &text, sizeof text);
        break;
      }
      case FieldKind::TextArray: {
        void* array = NewHostArray(field.texts.size(), sizeof(void*));
        if (array != nullptr) {
          for (std::size_t k = 0; k < field.texts.size(); ++k) {
            char* text = CopyText(field.texts[k]);
            std::memcpy(HostArraySlots(array) + k * sizeof(void*), &text, sizeof text);
          }
        }
        std::memcpy(at, &array, sizeof array);
        break;
      }
    }
  }
  return block;
}

void* BuildRecordArray(RecordKind kind, const std::vector<RecordValue>& values, std::string* error) {
  void* array = NewHostArray(values.size(), sizeof(void*));
  if (array == nullptr) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    void* record = BuildRecord(kind, values[k], error);
    if (record == nullptr) {
      // The release walks the whole array, so slots not yet filled must be null, which
      // ReleaseRecord passes over. BuildRecord has already set *error.
      ReleaseRecordArray(kind, array);
      return nullptr;
    }
    std::memcpy(HostArraySlots(array) + k * sizeof(void*), &record, sizeof record);
  }
  return array;
}

void ReleaseRecord(RecordKind kind, void* record) noexcept {
  if (record == nullptr) return;
  RecordValue none;
  auto layout = PlatformOffsets(kind, none, nullptr);
  if (layout) {
    for (const PlatformField& field : layout->fields) {
      void* pointer = nullptr;
      if (field.shape.kind != FieldKind::Text && field.shape.kind != FieldKind::TextArray) continue;
      std::memcpy(&pointer, static_cast<unsigned char*>(record) + field.offset, sizeof pointer);
      if (field.shape.kind == FieldKind::Text) {
        FreeHostBlock(pointer);
      } else {
        ReleaseTextArray(pointer);
      }
    }
  }
  // Comes last, because the pointers above are read out of this block.
  FreeHostBlock(record);
}

void ReleaseRecordArray(RecordKind kind, void* array) noexcept {
  if (array == nullptr) return;
  std::size_t count = HostArrayCount(array);
  for (std::size_t k = 0; k < count; ++k) ReleaseRecord(kind, HostArrayPointerAt(array, k));
  FreeHostBlock(array);
}

// Accepts null, which BuildRecord stores when a nested array could not be allocated.
void ReleaseTextArray(void* array) noexcept {
  if (array == nullptr) return;
  std::size_t count = HostArrayCount(array);
  for (std::size_t k = 0; k < count; ++k) FreeHostBlock(HostArrayPointerAt(array, k));
  FreeHostBlock(array);
}

// The offset is the i686 one on either platform. Nothing comes back for a null record or an offset
// that is no known Text, whereas a null pointer in the field reads as an empty text.
std::optional<std::string> ReadKnownText(RecordKind kind, const void* record, uint32_t i686Offset) {
  if (record == nullptr) return std::nullopt;
  RecordValue none;
  auto layout = PlatformOffsets(kind, none, nullptr);
  if (!layout) return std::nullopt;
  for (const PlatformField& field : layout->fields) {
    if (field.shape.i686Offset != i686Offset || field.shape.kind != FieldKind::Text) continue;
    const char* text = nullptr;
    std::memcpy(&text, static_cast<const unsigned char*>(record) + field.offset, sizeof text);
    return std::string(text ? text : "");
  }
  return std::nullopt;
}

}  // namespace xt::host
