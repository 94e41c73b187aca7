// An event record in host memory, built from a scenario's event by the record's field table: the record block of
// the contract's layout on this platform, and the texts and Bytes blocks its pointers refer to, kept alive for as
// long as the HostRecord lives. After the callback the host can tell whether the plugin wrote into any of it.
//
// One HostRecord belongs to one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

 private:
  void PutText(unsigned char* at, const TextField& text);
  void PutBytes(unsigned char* at, const std::optional<std::string>& bytes);
  std::string Snapshot() const;

  std::vector<unsigned char> record_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<std::vector<unsigned char>>> blocks_;
  std::string snapshot_;
};

// What the log says of an event after its name: " from 20001 to 10001 in group 30001: \"星糖\"" for a group message,
// the accounts and codes of a private message, the type of a framework event; empty for the plain events.
std::string EventSummary(const ScenarioEvent& event);

}  // namespace xt::host
