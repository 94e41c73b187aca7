// A description of every HostApi operation, expanded from the same rows as the operations themselves: for the
// reference list of docs/hostapi.md, for the checks that the substitute host's table agrees with the binding's, and
// for tests that walk every operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace xt::hostapi {

struct ParameterInfo {
  std::string_view type;     // the argument kind as the row writes it: "int64_t", "TextArg", "Record<FriendInfo>&"
  std::string_view role;     // what it holds, the parameter's name: "account", "group", "greeting"
  std::string_view leftOut;  // the value a left-out argument takes ("0", "nullptr"); empty for a required one
};

struct OperationInfo {
  int number;                     // 1 to the operation count, the host's order
  std::string_view family;        // the family unit: Messaging, Media, ...
  std::string_view name;          // the HostApi member
  std::u16string_view apiName;    // the lookup key; empty for an operation without a host function of its own
  int32_t catalogueIndex;         // the API's index in the catalogue, or -1 when it has none
  bool sensitive;                 // the host treats the API's permission as sensitive
  std::string_view result;        // the result type as written in the row
  std::string_view hooks;         // "Plain" or the name of the row's hooks
  std::string_view description;   // one line: what the call does
  std::span<const ParameterInfo> parameters;
};

// Every operation in the host's order. Static data: thread-safe.
std::span<const OperationInfo> Operations() noexcept;

}  // namespace xt::hostapi
