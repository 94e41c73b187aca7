// The plugin-information reply that 初始化 returns, checked against the contract and read for display.
//
// What the contract requires of the reply: code page 936 text holding one JSON object with the String members
// "sdkv", "appname" (not empty), "author", "appv" and "describe"; callback addresses as JSON integers (never Strings)
// under the callback keys of the contract's event table, each present one non-zero; optionally "data" holding "needapilist", an Object with one
// Object per requested API name whose "state", "safe" and "desc" are Strings, "state" and "safe" being "0" or "1".
// Anything else is refused with a message that says what is wrong. What the contract allows but a host does not use
// (unknown members, the callback keys of the contract's table of callbacks the host never calls, permission
// requests for names this host has no function for) gives a warning. Pure functions, thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/event_table.h"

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

// Checks the reply (code page 936 bytes). The info, or nothing with *error set to a one-line message such as
// `member "appname" must be a String, not a number`.
std::optional<PluginInfo> CheckPluginInfo(std::string_view reply, std::string* error);

// True when the permission list grants the API name (UTF-8): it was requested with "state" "1".
bool Grants(const PluginInfo& info, std::string_view api);

}  // namespace xt::host
