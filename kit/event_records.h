// Copies of the host's event records: every handler copies the record the host passed before it reads anything, and
// releases the copy before it returns. The host's record is never written.
//
// A copy is a zero-filled block of the record's size with every plain and numeric field copied byte for byte, every
// non-null Text field replaced by a new copy of its string (terminator included) and every non-null Bytes field by a
// new copy of its whole block (8 + n bytes). Null Text and Bytes fields stay null; a Bytes field whose length is
// negative copies as the empty block {1, 0}. The layouts are those of contract/host_contract.h (the documented i686
// offsets, and the x86_64 rule of the same fields at pointer width): the Text and Bytes fields a copy replaces are the
// TEXT and BYTES rows of the record's field table.
//
// The blocks come from the host-block allocator. The copy functions and EventCopy are thread-safe (they share
// nothing); one EventCopy belongs to one thread.
#pragma once

#include "contract/host_contract.h"

namespace xt::kit {

// ---------------------------------------------------------------------------------------------------------------------
// Copy and release, one pair per record of the contract's event table
// ---------------------------------------------------------------------------------------------------------------------
// A null host record copies as an all-zero record (every Text and Bytes null, every number 0). The result is owned by
// the caller, who releases it with the matching release; null only when memory runs out. Release accepts null.
#define XT_DECLARE_RECORD_COPY(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  Record* CopyRecord(const Record* hostRecord) noexcept;                                         \
  void ReleaseRecord(Record* copy) noexcept;
#define XT_NO_RECORD_COPY(Name, name, Registration, key)
XT_EVENT_TABLE(XT_DECLARE_RECORD_COPY, XT_NO_RECORD_COPY)
#undef XT_DECLARE_RECORD_COPY
#undef XT_NO_RECORD_COPY

// ---------------------------------------------------------------------------------------------------------------------
// EventCopy: the copy a handler holds for the length of one call
// ---------------------------------------------------------------------------------------------------------------------
template <typename Record>
class EventCopy {
 public:
  explicit EventCopy(const Record* hostRecord) noexcept : copy_(CopyRecord(hostRecord)) {}
  ~EventCopy() { ReleaseRecord(copy_); }
  EventCopy(const EventCopy&) = delete;
  EventCopy& operator=(const EventCopy&) = delete;

  // False only when the copy could not be allocated; the record must not be read then.
  bool ok() const noexcept { return copy_ != nullptr; }
  const Record& operator*() const noexcept { return *copy_; }
  const Record* operator->() const noexcept { return copy_; }
  const Record* get() const noexcept { return copy_; }

 private:
  Record* copy_;
};

}  // namespace xt::kit
