// Releasing the records and arrays the host fills, and the array variables a caller fills.
//
// Every block is a host block (platform/host_block.h). Arrays are walked defensively by platform/array_block.h: a
// malformed header counts as no elements, null slots and null nested arrays are skipped, nothing they would point
// at is touched.
#include "hostapi/arguments.h"

#include <cstring>
#include <limits>

#include "platform/array_block.h"
#include "platform/host_block.h"

namespace xt::hostapi {

namespace detail {

namespace {

void FreeBlock(void* block) noexcept { platform::HostBlockFree(block); }

// A list record's release, made from its field table: every Text field, every nested array of Texts (each Text,
// then the array block), then the record's block.
#define XT_RELEASE_FIELD_TEXT(record, name) platform::HostBlockFree(record->name);
#define XT_RELEASE_FIELD_TEXT_ARRAY(record, name) platform::FreeArrayBlock(record->name, FreeBlock);
#define XT_RELEASE_FIELD_PLAIN(record, name)
#define XT_RELEASE_FIELD(record, kind, name, width, i686, x64) XT_RELEASE_FIELD_##kind(record, name)
#define XT_DEFINE_RECORD_RELEASE(Record, i686Size, x64Size, FIELDS) \
  void Release##Record(void* block) noexcept {                      \
    if (block == nullptr) return;                                   \
    auto* record = static_cast<Record*>(block);                     \
    FIELDS(XT_RELEASE_FIELD, record)                                \
    platform::HostBlockFree(block);                                 \
  }
XT_LIST_RECORD_TABLE(XT_DEFINE_RECORD_RELEASE)

}  // namespace

#define XT_DEFINE_RECORD_RELEASE_OVERLOADS(Record, i686Size, x64Size, FIELDS)                                      \
  void ReleaseRecordBlock(const Record*, void* block) noexcept { Release##Record(block); }                          \
  void ReleaseRecordArrayBlock(const Record*, void* block) noexcept { platform::FreeArrayBlock(block, Release##Record); }
XT_LIST_RECORD_TABLE(XT_DEFINE_RECORD_RELEASE_OVERLOADS)
void ReleaseRecordBlock(const void*, void* block) noexcept { platform::HostBlockFree(block); }
void ReleaseRecordArrayBlock(const void*, void* block) noexcept { platform::FreeArrayBlock(block, FreeBlock); }

void* NewPointerArrayBlock(std::span<void* const> elements) noexcept {
  if (elements.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  void* block = platform::NewArrayBlock({static_cast<int32_t>(elements.size())}, sizeof(void*));
  if (block == nullptr) return nullptr;
  if (!elements.empty()) std::memcpy(platform::ArraySlots(block), elements.data(), elements.size_bytes());
  return block;
}

std::size_t ArraySize(const void* block) noexcept { return platform::ArrayElementCount(block); }

void* ArrayElement(const void* block, std::size_t index) noexcept { return platform::ArrayPointerAt(block, index); }

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// Int64Array
// ---------------------------------------------------------------------------------------------------------------------

Int64Array& Int64Array::operator=(Int64Array&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

Int64Array::~Int64Array() { platform::HostBlockFree(block_); }

bool Int64Array::Assign(std::span<const int64_t> values) noexcept {
  if (values.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
  void* block = platform::NewArrayBlock({static_cast<int32_t>(values.size())}, sizeof(int64_t));
  if (block == nullptr) return false;
  if (!values.empty()) std::memcpy(platform::ArraySlots(block), values.data(), values.size_bytes());
  Reset(block);
  return true;
}

int64_t Int64Array::operator[](std::size_t index) const noexcept {
  if (index >= size()) return 0;
  int64_t value = 0;
  std::memcpy(&value, platform::ArraySlots(block_) + index * sizeof(int64_t), sizeof value);
  return value;
}

void Int64Array::Reset(void* block) noexcept {
  void* old = block_;
  block_ = block;
  platform::HostBlockFree(old);
}

}  // namespace xt::hostapi
