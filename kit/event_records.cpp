#include "kit/event_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/host_block.h"

namespace xt::kit {

namespace {

// Where a record keeps its Text and Bytes pointers. The pointer fields are read and written through memcpy: the
// i686 records are packed, and the copy's pointers are the plugin's own although the contract declares them const.
struct PointerFields {
  std::span<const std::size_t> texts;
  std::span<const std::size_t> bytes;
};

// Each record's Text and Bytes offsets, picked from its field table at compile time.
struct FieldSpot {
  std::string_view kind;  // the field table's kind: "TEXT", "BYTES", "INT64", ...
  std::size_t offset;
};

template <std::size_t N>
constexpr std::size_t CountOf(const FieldSpot (&spots)[N], std::string_view kind) {
  std::size_t count = 0;
  for (const FieldSpot& spot : spots) count += spot.kind == kind ? 1 : 0;
  return count;
}

template <std::size_t Count, std::size_t N>
constexpr std::array<std::size_t, Count> OffsetsOf(const FieldSpot (&spots)[N], std::string_view kind) {
  std::array<std::size_t, Count> offsets{};
  std::size_t at = 0;
  for (const FieldSpot& spot : spots) {
    if (spot.kind == kind) offsets[at++] = spot.offset;
  }
  return offsets;
}

template <typename Record>
struct RecordPointerFields;
#define XT_FIELD_SPOT(Record, kind, name, width, i686, x64) FieldSpot{#kind, offsetof(Record, name)},
#define XT_POINTER_FIELDS(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS)           \
  template <>                                                                                        \
  struct RecordPointerFields<Record> {                                                               \
    static constexpr FieldSpot kSpots[] = {FIELDS(XT_FIELD_SPOT, Record)};                           \
    static constexpr auto kTexts = OffsetsOf<CountOf(kSpots, "TEXT")>(kSpots, "TEXT");              \
    static constexpr auto kBytes = OffsetsOf<CountOf(kSpots, "BYTES")>(kSpots, "BYTES");            \
    static PointerFields Get() noexcept { return {kTexts, kBytes}; }                                 \
  };
#define XT_NO_POINTER_FIELDS(Name, name, Registration, key)
XT_EVENT_TABLE(XT_POINTER_FIELDS, XT_NO_POINTER_FIELDS)

void* PointerAt(const unsigned char* record, std::size_t offset) noexcept {
  void* pointer = nullptr;
  std::memcpy(&pointer, record + offset, sizeof pointer);
  return pointer;
}

void SetPointerAt(unsigned char* record, std::size_t offset, void* pointer) noexcept {
  std::memcpy(record + offset, &pointer, sizeof pointer);
}

// A new copy of a zero-terminated string, terminator included; null when memory runs out.
void* CopyString(const char* text) noexcept {
  std::size_t n = std::strlen(text) + 1;
  void* copy = platform::HostBlockAlloc(n);
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// A new copy of a Bytes block (header and data); a negative length copies as {1, 0}. Null when memory runs out.
void* CopyBytesBlock(const XtBytesBlock* block) noexcept {
  if (block->length < 0) {
    auto* empty = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(sizeof(XtBytesBlock)));
    if (empty != nullptr) *empty = XtBytesBlock{1, 0};
    return empty;
  }
  std::size_t n = sizeof(XtBytesBlock) + static_cast<std::size_t>(block->length);
  void* copy = platform::HostBlockAlloc(n);
  if (copy != nullptr) std::memcpy(copy, block, n);
  return copy;
}

void ReleaseBlock(unsigned char* record, const PointerFields& fields) noexcept {
  if (record == nullptr) return;
  for (std::size_t offset : fields.texts) platform::HostBlockFree(PointerAt(record, offset));
  for (std::size_t offset : fields.bytes) platform::HostBlockFree(PointerAt(record, offset));
  platform::HostBlockFree(record);
}

unsigned char* CopyBlock(const void* hostRecord, std::size_t size, const PointerFields& fields) noexcept {
  auto* copy = static_cast<unsigned char*>(platform::HostBlockAlloc(size));
  if (copy == nullptr) return nullptr;
  if (hostRecord == nullptr) return copy;  // all zero: null texts, empty numbers
  const auto* source = static_cast<const unsigned char*>(hostRecord);
  std::memcpy(copy, source, size);
  // The pointers copied above are the host's; each is replaced by a copy of its own (or null) before anything can
  // fail, so that a release of a half-made copy frees only the plugin's blocks.
  for (std::size_t offset : fields.texts) SetPointerAt(copy, offset, nullptr);
  for (std::size_t offset : fields.bytes) SetPointerAt(copy, offset, nullptr);
  bool complete = true;
  for (std::size_t offset : fields.texts) {
    const auto* text = static_cast<const char*>(PointerAt(source, offset));
    if (text == nullptr) continue;
    void* own = CopyString(text);
    complete = complete && own != nullptr;
    SetPointerAt(copy, offset, own);
  }
  for (std::size_t offset : fields.bytes) {
    const auto* block = static_cast<const XtBytesBlock*>(PointerAt(source, offset));
    if (block == nullptr) continue;
    void* own = CopyBytesBlock(block);
    complete = complete && own != nullptr;
    SetPointerAt(copy, offset, own);
  }
  if (!complete) {
    ReleaseBlock(copy, fields);
    return nullptr;
  }
  return copy;
}

}  // namespace

#define XT_DEFINE_RECORD_COPY(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS)            \
  Record* CopyRecord(const Record* hostRecord) noexcept {                                                  \
    return reinterpret_cast<Record*>(CopyBlock(hostRecord, sizeof(Record), RecordPointerFields<Record>::Get())); \
  }                                                                                                        \
  void ReleaseRecord(Record* copy) noexcept {                                                              \
    ReleaseBlock(reinterpret_cast<unsigned char*>(copy), RecordPointerFields<Record>::Get());              \
  }
#define XT_NO_RECORD_COPY(Name, name, Registration, key)
XT_EVENT_TABLE(XT_DEFINE_RECORD_COPY, XT_NO_RECORD_COPY)

}  // namespace xt::kit
