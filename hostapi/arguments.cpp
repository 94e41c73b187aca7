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

void ReleaseFriendInfo(void* block) noexcept {
  if (block == nullptr) return;
  auto* info = static_cast<XtFriendInfo*>(block);
  for (char* text : {info->text0, info->text12, info->text16, info->text20, info->text28, info->text44, info->text48,
                     info->text52, info->text64}) {
    platform::HostBlockFree(text);
  }
  platform::FreeArrayBlock(info->textArray56, FreeBlock);
  platform::HostBlockFree(block);
}

void ReleaseGroupListItem(void* block) noexcept {
  if (block == nullptr) return;
  auto* item = static_cast<XtGroupListItem*>(block);
  platform::HostBlockFree(item->text208);
  platform::HostBlockFree(item->text212);
  platform::HostBlockFree(block);
}

void ReleaseGroupMemberInfo(void* block) noexcept {
  if (block == nullptr) return;
  auto* info = static_cast<XtGroupMemberInfo*>(block);
  for (char* text : {info->text0, info->text12, info->text16, info->text20, info->text24, info->text28, info->text32}) {
    platform::HostBlockFree(text);
  }
  platform::HostBlockFree(block);
}

}  // namespace

void ReleaseRecordBlock(const XtFriendInfo*, void* block) noexcept { ReleaseFriendInfo(block); }
void ReleaseRecordBlock(const XtGroupListItem*, void* block) noexcept { ReleaseGroupListItem(block); }
void ReleaseRecordBlock(const XtGroupMemberInfo*, void* block) noexcept { ReleaseGroupMemberInfo(block); }
void ReleaseRecordBlock(const void*, void* block) noexcept { platform::HostBlockFree(block); }

void ReleaseRecordArrayBlock(const XtFriendInfo*, void* block) noexcept {
  platform::FreeArrayBlock(block, ReleaseFriendInfo);
}
void ReleaseRecordArrayBlock(const XtGroupListItem*, void* block) noexcept {
  platform::FreeArrayBlock(block, ReleaseGroupListItem);
}
void ReleaseRecordArrayBlock(const XtGroupMemberInfo*, void* block) noexcept {
  platform::FreeArrayBlock(block, ReleaseGroupMemberInfo);
}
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
