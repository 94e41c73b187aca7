// An event record in host memory, built from a scenario's event by the record's field table: the record block of
// the contract's layout on this platform, and the texts and Bytes blocks its pointers refer to, kept alive for as
// long as the HostRecord lives. After the callback the host can tell whether the plugin wrote into any of it.
//
// One HostRecord belongs to one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/event_table.h"
#include "host/scenario.h"

namespace xt::host {

class HostRecord {
 public:
  explicit HostRecord(const ScenarioEvent& event);
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  // The record to pass to the callback; null for an event without a record.
  const void* address() const { return record_.empty() ? nullptr : record_.data(); }
  // True when the record or anything it points to changed since it was built.
  bool Changed() const { return Snapshot() != snapshot_; }

  // The record's fields as they were built, in the order of its field table; empty for an event without a record.
  struct Field {
    const EventField* field = nullptr;
    int64_t integer = 0;  // Int64 and Int32 fields
    bool null = false;    // a Text or Bytes field holding a null pointer
    std::string bytes;    // a Text's bytes (code page 936), a Bytes block's content, a plain run's bytes
  };
  std::vector<Field> Fields() const;

 private:
  void PutText(unsigned char* at, const TextField& text);
  void PutBytes(unsigned char* at, const std::optional<std::string>& bytes);
  std::string Snapshot() const;

  std::size_t kindIndex_ = 0;
  std::vector<unsigned char> record_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<std::vector<unsigned char>>> blocks_;
  std::string snapshot_;
};

// The delivered fields as the log shows them: every field that is not 0, null or zero bytes, by name
// ("senderAccount=20001, messageContent=\"星糖\", text32=\"\", bytes100=<4 bytes>"), texts cut after 120 bytes,
// then how many fields were 0 or null ("; 13 fields 0 or null"); "no fields" for an event without a record.
std::string DescribeFields(const std::vector<HostRecord::Field>& fields);

// What the log says of an event after its name: " from 20001 to 10001 in group 30001: \"星糖\"" for a group message,
// the accounts and codes of a private message, the type of a framework event; empty for the plain events.
std::string EventSummary(const ScenarioEvent& event);

}  // namespace xt::host
