// A description of every HostApi operation, expanded from the same rows as the operations themselves: for the
// reference list of docs/hostapi.md, and for tests that walk every operation.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace xt::hostapi {

struct OperationInfo {
  int number;                     // 1 to 243, the host's order
  std::string_view family;        // the family unit: Messaging, Media, ...
  std::string_view name;          // the HostApi member
  std::u16string_view apiName;    // the lookup key; empty for an operation without a host function of its own
  std::string_view result;        // the result type as written in the row
  std::string_view hooks;         // "Plain" or the name of the row's hooks
  std::span<const std::string_view> parameters;  // each "type name" or "type name = value when left out"
};

// Every operation in the host's order. Static data: thread-safe.
std::span<const OperationInfo> Operations() noexcept;

}  // namespace xt::hostapi
