#include "host/plugin_info.h"

#include <nlohmann/json.hpp>

#include "contract/host_contract.h"
#include "host/json_names.h"
#include "host/text_convert.h"
#include "host/wire_table.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool ReadString(const Json& object, const char* key, bool required, std::string* out, std::string* error) {
  auto found = object.find(key);
  if (found == object.end()) {
    return required ? Fail(error, std::string("member \"") + key + "\" is missing") : true;
  }
  if (!found->is_string()) {
    return Fail(error, std::string("member \"") + key + "\" must be a String, not " + JsonTypeName(*found));
  }
  *out = found->get<std::string>();
  return true;
}

// A callback address as this platform's host reads it.
bool ReadAddress(const Json& value, const std::string& where, uintptr_t* address, std::string* error) {
  if (!value.is_number_integer()) {
    return Fail(error, where + " must be a JSON integer (the callback's address), not " + JsonTypeName(value));
  }
#if XT_RECORDS_I686
  // A 32-bit plugin writes its addresses as signed 32-bit values widened with their sign, or as unsigned ones.
  if (value.is_number_unsigned() ? value.get<uint64_t>() > 0xFFFFFFFFull
                                 : value.get<int64_t>() < -0x80000000ll) {
    return Fail(error, where + " = " + value.dump() + " does not fit in a 32-bit address");
  }
  *address = static_cast<uintptr_t>(static_cast<uint32_t>(value.get<int64_t>()));
#else
  if (!value.is_number_unsigned() && value.get<int64_t>() < 0) {
    return Fail(error, where + " = " + value.dump() + " is negative, which is no address");
  }
  *address = static_cast<uintptr_t>(value.get<uint64_t>());
#endif
  if (*address == 0) return Fail(error, where + " is 0, which is no address");
  return true;
}

bool ReadPermissions(const Json& data, PluginInfo& info, std::string* error) {
  if (!data.is_object()) return Fail(error, "member \"data\" must be an Object, not " + JsonTypeName(data));
  for (const auto& [key, value] : data.items()) {
    if (key != "needapilist") info.warnings.push_back("member \"data." + key + "\" is not one a host reads");
  }
  auto list = data.find("needapilist");
  if (list == data.end()) return true;
  if (!list->is_object()) return Fail(error, "\"data.needapilist\" must be an Object, not " + JsonTypeName(*list));
  for (const auto& [api, request] : list->items()) {
    std::string where = "the permission request \"data.needapilist." + api + "\"";
    if (!request.is_object()) return Fail(error, where + " must be an Object, not " + JsonTypeName(request));
    PermissionRequest permission;
    permission.api = api;
    for (auto [member, out] : {std::pair{"state", &permission.state}, std::pair{"safe", &permission.safe},
                               std::pair{"desc", &permission.description}}) {
      auto found = request.find(member);
      if (found == request.end()) return Fail(error, where + " lacks \"" + member + "\"");
      if (!found->is_string()) {
        return Fail(error, where + ": \"" + member + "\" must be a String, not " + JsonTypeName(*found));
      }
      *out = found->get<std::string>();
    }
    for (auto [member, value] : {std::pair{"state", permission.state}, std::pair{"safe", permission.safe}}) {
      if (value != "0" && value != "1") {
        return Fail(error, where + ": \"" + member + "\" must be \"0\" or \"1\", not \"" + value + "\"");
      }
    }
    for (const auto& [member, ignored] : request.items()) {
      if (member != "state" && member != "safe" && member != "desc") {
        info.warnings.push_back(where + " has the member \"" + member + "\", which a host does not read");
      }
    }
    permission.offered = FindHostFunction(api).has_value();
    if (!permission.offered) info.warnings.push_back("the plugin asks for \"" + api + "\", which this host does not offer");
    info.permissions.push_back(std::move(permission));
  }
  return true;
}

}  // namespace

std::optional<PluginInfo> CheckPluginInfo(std::string_view reply, std::string* error) {
  if (reply.empty()) {
    Fail(error, "the reply is empty (a plugin answers empty only while the host says it is initialising)");
    return std::nullopt;
  }
  if (!IsWellFormedCp936(reply)) {
    Fail(error, "the reply is not code page 936 text");
    return std::nullopt;
  }
  Json json;
  try {
    json = Json::parse(Cp936ToUtf8(reply));
  } catch (const Json::parse_error& failure) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." without the prefix.
    std::string what = failure.what();
    auto at = what.find("] ");
    Fail(error, "the reply is not JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
    return std::nullopt;
  }
  if (!json.is_object()) {
    Fail(error, "the reply must be a JSON Object, not " + JsonTypeName(json));
    return std::nullopt;
  }

  PluginInfo info;
  if (!ReadString(json, "sdkv", true, &info.sdkVersion, error) ||
      !ReadString(json, "appname", true, &info.name, error) ||
      !ReadString(json, "author", true, &info.author, error) ||
      !ReadString(json, "appv", true, &info.version, error) ||
      !ReadString(json, "describe", true, &info.description, error)) {
    return std::nullopt;
  }
  if (info.name.empty()) {
    Fail(error, "member \"appname\" is empty: a plugin needs a name");
    return std::nullopt;
  }

  bool anyCallback = false;
  for (const EventType& event : EventTypes()) {
    std::string key(event.key);
    auto found = json.find(key);
    if (found == json.end()) continue;
    uintptr_t address = 0;
    if (!ReadAddress(*found, "callback \"" + key + "\"", &address, error)) return std::nullopt;
    info.callbacks[static_cast<std::size_t>(event.kind)] = address;
    anyCallback = true;
  }
  for (std::string_view uncalled : UncalledCallbackKeys()) {
    std::string key(uncalled);
    auto found = json.find(key);
    if (found == json.end()) continue;
    uintptr_t address = 0;
    if (!ReadAddress(*found, "callback \"" + key + "\"", &address, error)) return std::nullopt;
    info.warnings.push_back("callback \"" + key + "\" is set, but this host never calls it");
  }
  if (!anyCallback) info.warnings.push_back("the plugin registers no callbacks: there is nothing to deliver events to");

  if (auto data = json.find("data"); data != json.end()) {
    if (!ReadPermissions(*data, info, error)) return std::nullopt;
  }

  for (const auto& [key, ignored] : json.items()) {
    bool known = key == "sdkv" || key == "appname" || key == "author" || key == "appv" || key == "describe" ||
                 key == "data";
    for (const EventType& event : EventTypes()) {
      if (key != event.key) continue;
      known = true;
      info.listed.push_back(event.kind);
    }
    for (std::string_view uncalled : UncalledCallbackKeys()) known |= key == uncalled;
    if (!known) info.warnings.push_back("member \"" + key + "\" is not one a host reads");
  }
  return info;
}

bool Grants(const PluginInfo& info, std::string_view api) {
  for (const PermissionRequest& permission : info.permissions) {
    if (permission.api == api) return permission.state == "1";
  }
  return false;
}

}  // namespace xt::host
