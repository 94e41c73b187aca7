// Typed views of the host's event records: GroupMessage, PrivateMessage and FrameworkEvent, one per record of the
// contract's event table (XT_EVENT_TABLE in contract/host_contract.h), made from the record's field table.
//
//   int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override {
//     if (event.messageContent() == "ping") api.SendGroupMessage(event.botAccount(), event.groupNumber(), "pong");
//     return 0;
//   }
//
// A view has one accessor per field of its record, named as the contract names the field:
//   - a field the contract gives a meaning by that meaning: senderAccount(), botAccount(), groupNumber(),
//     messageContent() and compareAccount() of a group message; firstAccount(), secondAccount(), typeCode() and
//     subtypeCode() of a private message; eventType() of a framework event;
//   - every other field by its kind and its i686 offset (text32(), plain40(), bytes100()): the contract does not say
//     what the host keeps there, and neither does the kit. The host's own documentation may; FieldAt reads a field by
//     the i686 offset such documentation gives, on both builds.
// Accessors by kind: INT64 and INT32 fields give the number; TEXT fields a std::string_view of the code page 936
// text (a null pointer reads as the empty text); BYTES fields the data bytes of the block (null, or a negative
// length, reads as empty); PLAIN runs a fixed-size span of their bytes, which a plugin is free to read but whose
// meaning nobody documents.
//
// Ownership: a view refers to a record it does not own and must not outlive it. The kit's callbacks (kit/callbacks.h)
// hand each handler a view of the kit's own copy of the host's record, valid for the duration of the call; copy what
// must outlive the call (Text(view.messageContent())). A view only reads. Thread-safe as far as the record is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "contract/host_contract.h"

namespace xt::kit {

// ---------------------------------------------------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------------------------------------------------

enum class FieldKind : uint8_t { kInt64, kInt32, kText, kBytes, kPlain };

// One field of a record, as its field table gives it.
struct FieldInfo {
  std::string_view name;   // the contract's name: "senderAccount", "text32"
  FieldKind kind;
  std::size_t width;       // its bytes on i686 (a Text or Bytes pointer: 4)
  std::size_t i686Offset;  // its offset in the i686 layout, the contract's numbering
  std::size_t offset;      // its offset in this build's record (the x86_64 layout on a 64-bit build)
  bool named;              // the contract gives it a meaning (else its name is its kind and i686 offset)
};

// The value of one field, read by its i686 offset.
struct FieldValue {
  const FieldInfo* field = nullptr;  // null: no field of the record starts at that offset
  int64_t number = 0;                // an INT64 or INT32 field
  std::string_view bytes{};          // a TEXT field's text, a BYTES field's data bytes, a PLAIN run's bytes
  bool null = false;                 // a TEXT or BYTES field holding a null pointer
};

namespace detail {

constexpr FieldKind KindOf(std::string_view kind) noexcept {
  return kind == "INT64"   ? FieldKind::kInt64
         : kind == "INT32" ? FieldKind::kInt32
         : kind == "TEXT"  ? FieldKind::kText
         : kind == "BYTES" ? FieldKind::kBytes
                           : FieldKind::kPlain;
}

// True when the name is the kind in lower case followed by the i686 offset in decimal ("text32", "plain0"): the
// contract's name for a field whose meaning it does not give.
constexpr bool IsOffsetName(std::string_view name, std::string_view kind, std::size_t i686Offset) noexcept {
  if (name.size() <= kind.size()) return false;
  for (std::size_t k = 0; k < kind.size(); ++k) {
    char lower = kind[k] >= 'A' && kind[k] <= 'Z' ? static_cast<char>(kind[k] - 'A' + 'a') : kind[k];
    if (name[k] != lower) return false;
  }
  std::size_t value = 0;
  for (std::size_t k = kind.size(); k < name.size(); ++k) {
    if (name[k] < '0' || name[k] > '9') return false;
    value = value * 10 + static_cast<std::size_t>(name[k] - '0');
  }
  return value == i686Offset;
}

inline std::string_view TextOf(const char* text) noexcept { return text != nullptr ? text : ""; }
std::string_view BytesOf(const XtBytesBlock* block) noexcept;
FieldValue ReadField(const void* record, std::span<const FieldInfo> fields, std::size_t i686Offset) noexcept;

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// The views, one per record of the event table
// ---------------------------------------------------------------------------------------------------------------------

#define XT_KIT_ACCESSOR_INT64(name, width) \
  int64_t name() const noexcept { return record_->name; }
#define XT_KIT_ACCESSOR_INT32(name, width) \
  int32_t name() const noexcept { return record_->name; }
#define XT_KIT_ACCESSOR_TEXT(name, width) \
  std::string_view name() const noexcept { return detail::TextOf(record_->name); }
#define XT_KIT_ACCESSOR_BYTES(name, width) \
  std::string_view name() const noexcept { return detail::BytesOf(record_->name); }
#define XT_KIT_ACCESSOR_PLAIN(name, width)                       \
  std::span<const unsigned char, width> name() const noexcept { \
    return std::span<const unsigned char, width>(record_->name, width); \
  }
#define XT_KIT_ACCESSOR(Record, kind, name, width, i686, x64) XT_KIT_ACCESSOR_##kind(name, width)

#define XT_KIT_DECLARE_VIEW(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  class Name {                                                                               \
   public:                                                                                   \
    using RecordType = Record;                                                               \
    explicit Name(const Record& record) noexcept : record_(&record) {}                       \
    /* The record the view reads. */                                                         \
    const Record& record() const noexcept { return *record_; }                               \
    FIELDS(XT_KIT_ACCESSOR, Record)                                                          \
    /* Every field of the record, in offset order. */                                        \
    static std::span<const FieldInfo> Fields() noexcept;                                     \
    /* The field that starts at this i686 offset, read from the record. */                   \
    FieldValue FieldAt(std::size_t i686Offset) const noexcept {                              \
      return detail::ReadField(record_, Fields(), i686Offset);                               \
    }                                                                                        \
                                                                                             \
   private:                                                                                  \
    const Record* record_;                                                                   \
  };
#define XT_KIT_NO_VIEW(Name, name, Registration, key)
XT_EVENT_TABLE(XT_KIT_DECLARE_VIEW, XT_KIT_NO_VIEW)
#undef XT_KIT_DECLARE_VIEW
#undef XT_KIT_NO_VIEW
#undef XT_KIT_ACCESSOR
#undef XT_KIT_ACCESSOR_INT64
#undef XT_KIT_ACCESSOR_INT32
#undef XT_KIT_ACCESSOR_TEXT
#undef XT_KIT_ACCESSOR_BYTES
#undef XT_KIT_ACCESSOR_PLAIN

}  // namespace xt::kit
