// The plugin-information reply that 初始化 returns, checked against the contract and read for display.
//
// What the contract requires of the reply: code page 936 text holding one JSON object with the String members
// "sdkv", "appname" (not empty), "author", "appv" and "describe"; callback addresses as JSON integers (never Strings)
// under the callback keys of the contract's event table, each present one non-zero; optionally "data" holding
// "needapilist", an Object with one Object per requested API name whose "state", "safe" and "desc" are Strings,
// "state" and "safe" being "0" or "1". Anything else is an error. What the contract allows but a host does not use or
// a plugin hardly means (unknown members, permission requests for names this host has no function for, texts that
// look like UTF-8, no callback at all) is a warning; the callback keys a host never calls are notes. Pure functions,
// thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/event_table.h"
#include "host/finding.h"

namespace xt::host {

struct PermissionRequest {
  std::string api;          // UTF-8
  std::string state;        // "0" or "1"
  std::string safe;         // "0" or "1"
  std::string description;  // UTF-8
  bool offered = false;     // the host has a function of that name
};

struct PluginInfo {
  // UTF-8, as the reply holds them.
  std::string sdkVersion;
  std::string name;
  std::string author;
  std::string version;
  std::string description;
  // Callback addresses by event kind (0: not registered). On i686 the low 32 bits of the JSON integer, as a host
  // reads them.
  std::array<uintptr_t, kEventKindCount> callbacks{};
  // The registered callbacks in the order the reply lists them.
  std::vector<EventKind> listed;
  std::vector<PermissionRequest> permissions;
  std::vector<std::string> warnings;
};

// Every finding of the reply (code page 936 bytes), member by member, in the order the members are checked, each with
// the where "the information reply"; and what could be read of it: nothing when the reply is no JSON Object at all,
// else the members that are well-formed (a malformed callback address is 0, a malformed permission request is left
// out). `warnings` stays empty here.
struct InfoReview {
  std::optional<PluginInfo> info;
  std::vector<Finding> findings;
};
InfoReview ReviewPluginInfo(std::string_view reply);

// Checks the reply as a host that refuses a malformed one: the info, with the messages of the warnings and notes in
// `warnings`, or nothing with *error set to the message of the first error, such as
// `member "appname" must be a String, not a number`.
std::optional<PluginInfo> CheckPluginInfo(std::string_view reply, std::string* error);

// True when the permission list grants the API name (UTF-8): it was requested with "state" "1".
bool Grants(const PluginInfo& info, std::string_view api);

// True when the permission list names the API (UTF-8), whatever its state.
bool Requests(const PluginInfo& info, std::string_view api);

}  // namespace xt::host
