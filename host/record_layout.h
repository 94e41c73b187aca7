// Record layouts behind &Record and &Record[] arguments, as far as they are known, and the records the substitute
// host builds and releases.
//
// The host defines these layouts. What is fixed are the Text pointers of the contract's list records
// (XT_LIST_RECORD_TABLE: FriendInfo, GroupListItem, GroupMemberInfo), at their i686 offsets; a FriendInfo also holds
// an array of Texts. Every field is named by its i686 offset. On x86_64 a
// record has the same fields in the same order with the rule the event records follow: each pointer 8 bytes, each
// integer and each plain run between fields at its own width, natural alignment. Fields are therefore given with
// their i686 offsets everywhere, and PlatformOffsets() maps them. docs/host-contract.md writes the x86_64 offsets out.
//
// Blocks come from the contract's allocator, through the host's own code (host/host_blocks.h). Thread-safe: no
// shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/wire_table.h"

namespace xt::host {

enum class FieldKind : uint8_t { Int32, Int64, Text, TextArray };

struct FieldLayout {
  uint32_t i686Offset = 0;
  FieldKind kind = FieldKind::Text;
};

// The documented fields of a kind (empty for the host-defined kinds), in offset order, and the smallest i686 size
// that holds them (0 for the host-defined kinds).
std::span<const FieldLayout> KnownFields(RecordKind kind) noexcept;
uint32_t KnownI686Size(RecordKind kind) noexcept;

// One field of a record the host stores: its i686 offset, its kind and its value.
struct RecordField {
  uint32_t i686Offset = 0;
  FieldKind kind = FieldKind::Text;
  int64_t integer = 0;              // Int32 (low 32 bits) and Int64
  std::string text;                 // Text, code page 936
  std::vector<std::string> texts;   // TextArray, code page 936
};

// A record the host stores through an address argument.
struct RecordValue {
  uint32_t i686Size = 0;  // 0: just large enough for its fields and the kind's known fields
  std::vector<RecordField> fields;
};

// The layout a record takes on this platform: every field (the given ones and the kind's known ones merged) with
// its platform offset, and the record's platform size. Nothing when two fields overlap or a field lies beyond the
// given size; *error then says which.
struct PlatformField {
  FieldLayout shape;
  std::size_t offset = 0;
};
struct PlatformLayout {
  std::vector<PlatformField> fields;
  std::size_t size = 0;
};
std::optional<PlatformLayout> PlatformOffsets(RecordKind kind, const RecordValue& value, std::string* error);

// Builds the record block (zero-filled beyond its fields). Null when the layout is invalid or memory runs out.
void* BuildRecord(RecordKind kind, const RecordValue& value, std::string* error);

// An array block {1, n, slots} of n record pointers built with BuildRecord; the empty array for no records.
void* BuildRecordArray(RecordKind kind, const std::vector<RecordValue>& values, std::string* error);

// Releases a record of the kind: every known Text and Text array field (walked defensively), then the block.
// Fields of host-defined kinds are not known, so only the block is released. Null is ignored.
void ReleaseRecord(RecordKind kind, void* record) noexcept;

// Releases an array of records of the kind: each non-null element with ReleaseRecord, then the array block.
void ReleaseRecordArray(RecordKind kind, void* array) noexcept;

// Releases an array block of Texts: each non-null Text, then the block.
void ReleaseTextArray(void* array) noexcept;

// Reads the field of a record on this platform: a Text (empty for null), or nothing when the kind does not know
// a Text at that i686 offset. For tests and display.
std::optional<std::string> ReadKnownText(RecordKind kind, const void* record, uint32_t i686Offset);

}  // namespace xt::host
