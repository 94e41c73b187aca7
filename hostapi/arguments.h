// The argument types of the HostApi operations: how a plugin hands texts, bytes, variables, records and arrays to a
// host function, and owns what the host stores back.
//
// Value arguments are plain C++ values (int32_t, int64_t, double, bool, TextArg, const Bytes&). Variables the host
// may read and replace are passed by reference when the operation needs them and by pointer when they are optional
// (nullptr = left out: the host then writes into a scratch variable whose content the operation discards). Records
// and arrays are held by the owning types below; their blocks come from the host-block allocator
// (platform/host_block.h), so a block the host stores can be adopted as it is and released with the host's own call.
//
// None of these types is thread-safe for concurrent use of one object; distinct objects are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "contract/host_contract.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace xt::hostapi {

// ---------------------------------------------------------------------------------------------------------------------
// TextArg: a Text argument
// ---------------------------------------------------------------------------------------------------------------------

// A borrowed, zero-terminated code page 936 text for the duration of one call. Null and the default are the empty
// text, which reaches the host as a pointer to an empty string (never as null). A std::string_view is not accepted:
// it need not be zero-terminated; make a Text of it first.
class TextArg {
 public:
  TextArg() noexcept = default;
  TextArg(const char* text) noexcept : text_(text != nullptr ? text : "") {}  // NOLINT: implicit by design
  TextArg(const Text& text) noexcept : text_(text.c_str()) {}                 // NOLINT: implicit by design
  TextArg(const std::string& text) noexcept : text_(text.c_str()) {}          // NOLINT: implicit by design
  TextArg(std::string_view) = delete;

  // Never null.
  const char* c_str() const noexcept { return text_; }
  std::string_view view() const noexcept { return text_; }
  bool empty() const noexcept { return *text_ == '\0'; }

 private:
  const char* text_ = "";
};

// ---------------------------------------------------------------------------------------------------------------------
// Record kinds
// ---------------------------------------------------------------------------------------------------------------------
// The three list records whose Text fields are known are the contract's XtFriendInfo, XtGroupListItem and
// XtGroupMemberInfo. Every other kind is laid out by the host: it is an opaque tag here, and a plugin that knows its
// host's layout reads the block through Record::data().
using FriendInfo = XtFriendInfo;
using GroupListItem = XtGroupListItem;
using GroupMemberInfo = XtGroupMemberInfo;
struct DiscussionMemberInfo;
struct ForwardedMessage;
struct GroupInfo;
struct WalletInfo;
struct OrderDetail;
struct PaymentVerification;
struct GroupFileItem;
struct UnclaimedRedPacket;
struct GroupMemberBrief;
struct GroupMemberDetail;
struct ProfileDisplaySettings;
struct LoginDeviceInfo;
struct SubscriptionAccountItem;
struct DiscussionGroupItem;
struct GroupAppItem;
struct GroupCollectionItem;
struct GroupCollectionStatus;

namespace detail {
// Releases one record block of a kind: for the list records of the contract's table (XT_LIST_RECORD_TABLE) every
// Text field and nested Text array first, for the others the block alone. Releases an array block of record
// pointers, each element as its kind says. Null is ignored.
#define XT_DECLARE_RECORD_RELEASE(Record, i686Size, x64Size, FIELDS)     \
  void ReleaseRecordBlock(const Record*, void* block) noexcept;          \
  void ReleaseRecordArrayBlock(const Record*, void* block) noexcept;
XT_LIST_RECORD_TABLE(XT_DECLARE_RECORD_RELEASE)
#undef XT_DECLARE_RECORD_RELEASE
void ReleaseRecordBlock(const void*, void* block) noexcept;
void ReleaseRecordArrayBlock(const void*, void* block) noexcept;

template <typename Kind>
void ReleaseRecord(void* block) noexcept {
  ReleaseRecordBlock(static_cast<const Kind*>(nullptr), block);
}
template <typename Kind>
void ReleaseRecordArray(void* block) noexcept {
  ReleaseRecordArrayBlock(static_cast<const Kind*>(nullptr), block);
}

// Builds a one-dimensional array block of pointer slots holding the given blocks; null on failure.
void* NewPointerArrayBlock(std::span<void* const> elements) noexcept;
std::size_t ArraySize(const void* block) noexcept;
void* ArrayElement(const void* block, std::size_t index) noexcept;
}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// Record<Kind>: a record variable
// ---------------------------------------------------------------------------------------------------------------------

// Owns one record block (or none). The host fills it through an operation's &Record argument. Destruction releases
// the block as its kind says. Move-only.
template <typename Kind>
class Record {
 public:
  Record() noexcept = default;
  // Takes over a block made by the host-block allocator (null: none).
  explicit Record(void* block) noexcept : block_(block) {}
  Record(Record&& other) noexcept : block_(other.Release()) {}
  Record& operator=(Record&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { detail::ReleaseRecord<Kind>(block_); }

  // The record, or null when there is none. For a host-defined kind the pointer is opaque; use data().
  const Kind* get() const noexcept { return static_cast<const Kind*>(block_); }
  const void* data() const noexcept { return block_; }
  explicit operator bool() const noexcept { return block_ != nullptr; }

  // Replaces the record by `block` (null: none), releasing the old one.
  void Reset(void* block = nullptr) noexcept {
    void* old = block_;
    block_ = block;
    detail::ReleaseRecord<Kind>(old);
  }
  // Gives up the block (null when none); release it with the host-block allocator.
  void* Release() noexcept {
    void* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  void* block_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------------
// RecordArray<Kind>: an array variable of records
// ---------------------------------------------------------------------------------------------------------------------

// Owns one array block of record pointers (or none, the empty array). The host fills it through an operation's
// &Record[] argument; for the messages a plugin forwards, the caller fills it with Assign. Destruction and Clear
// release every element as its kind says, then the array block. Move-only.
template <typename Kind>
class RecordArray {
 public:
  RecordArray() noexcept = default;
  explicit RecordArray(void* block) noexcept : block_(block) {}
  RecordArray(RecordArray&& other) noexcept : block_(other.Release()) {}
  RecordArray& operator=(RecordArray&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  ~RecordArray() { detail::ReleaseRecordArray<Kind>(block_); }

  // The element count; 0 for none and for a malformed block (bad dimension count, negative or overflowing sizes).
  std::size_t size() const noexcept { return detail::ArraySize(block_); }
  bool empty() const noexcept { return size() == 0; }
  // The element at `index`, or null for a null slot or an index out of range.
  const Kind* operator[](std::size_t index) const noexcept {
    return static_cast<const Kind*>(detail::ArrayElement(block_, index));
  }
  const void* data() const noexcept { return block_; }

  // Replaces the content by a one-dimensional array of the given record blocks, which it takes over (blocks made by
  // the host-block allocator; null entries are allowed). False, with nothing changed and nothing taken, when the
  // array cannot be allocated.
  bool Assign(std::span<void* const> elements) noexcept {
    void* block = detail::NewPointerArrayBlock(elements);
    if (block == nullptr) return false;
    Reset(block);
    return true;
  }
  bool Assign(std::initializer_list<void*> elements) noexcept {
    return Assign(std::span<void* const>(elements.begin(), elements.size()));
  }

  // Releases every element and the array; the variable is then empty (no block).
  void Clear() noexcept { Reset(nullptr); }
  // Replaces the array block (null: none), releasing the old one with its elements.
  void Reset(void* block = nullptr) noexcept {
    void* old = block_;
    block_ = block;
    detail::ReleaseRecordArray<Kind>(old);
  }
  void* Release() noexcept {
    void* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  void* block_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------------
// Int64Array: an array variable of 64-bit account numbers
// ---------------------------------------------------------------------------------------------------------------------

// Owns one array block with 8-byte slots (or none). The caller fills it with the accounts an operation invites or
// removes. Move-only.
class Int64Array {
 public:
  Int64Array() noexcept = default;
  // A one-dimensional array of the values; the empty array when it cannot be allocated.
  Int64Array(std::initializer_list<int64_t> values) noexcept { Assign(std::span(values.begin(), values.size())); }
  Int64Array(Int64Array&& other) noexcept : block_(other.Release()) {}
  Int64Array& operator=(Int64Array&& other) noexcept;
  Int64Array(const Int64Array&) = delete;
  Int64Array& operator=(const Int64Array&) = delete;
  ~Int64Array();

  // Replaces the content; false, with nothing changed, when the block cannot be allocated.
  bool Assign(std::span<const int64_t> values) noexcept;
  std::size_t size() const noexcept { return detail::ArraySize(block_); }
  bool empty() const noexcept { return size() == 0; }
  // The value at `index`; 0 out of range.
  int64_t operator[](std::size_t index) const noexcept;
  const void* data() const noexcept { return block_; }

  void Reset(void* block = nullptr) noexcept;
  void* Release() noexcept {
    void* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  void* block_ = nullptr;
};

}  // namespace xt::hostapi
