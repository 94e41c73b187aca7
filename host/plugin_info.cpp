#include "host/plugin_info.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "contract/host_contract.h"
#include "host/json_names.h"
#include "host/mistaken_utf8.h"
#include "host/text_convert.h"
#include "host/wire_table.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kWhere = "the information reply";

// A member name as the messages show it: its UTF-8 reading when it is UTF-8 (the fault being reported), else the
// code page 936 one.
std::string Shown(std::string_view raw) { return LooksLikeUtf8(raw) ? std::string(raw) : Cp936ToUtf8(raw); }

// Every String value and member name of the reply whose raw bytes look like UTF-8, found on the bytes themselves (so
// that it works whether or not the reply is well-formed code page 936), as findings. The scan pairs a code page 936
// lead byte with its trail byte, which is never a quote, so it finds every string's end in either encoding.
void FindUtf8(std::string_view json, const std::function<void(std::string)>& report) {
  struct Level {
    bool object;
    std::string path;
  };
  std::vector<Level> levels;
  std::string key;        // the last member name read in the current object
  bool expectKey = false;  // the next string of the current object is a member name
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '{' || c == '[') {
      std::string path = levels.empty() ? std::string()
                         : levels.back().object ? (levels.back().path.empty() ? key : levels.back().path + "." + key)
                                                : levels.back().path + "[]";
      levels.push_back({c == '{', path});
      expectKey = c == '{';
    } else if (c == '}' || c == ']') {
      if (!levels.empty()) levels.pop_back();
      expectKey = false;
    } else if (c == ',') {
      expectKey = !levels.empty() && levels.back().object;
    } else if (c == '"') {
      std::size_t start = ++i;
      while (i < json.size() && json[i] != '"') {
        auto b = static_cast<unsigned char>(json[i]);
        if (b == '\\') {
          i += 2;
        } else if (b >= 0x81 && b <= 0xFE && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x40 &&
                   json[i + 1] != 0x7F) {
          i += 2;
        } else {
          ++i;
        }
      }
      std::string_view raw = json.substr(start, std::min(i, json.size()) - start);
      std::string where = levels.empty() ? std::string() : levels.back().path;
      if (expectKey) {
        if (LooksLikeUtf8(raw)) {
          report("the member name " + DescribeMistakenUtf8(raw) + (where.empty() ? "" : " (in \"" + where + "\")") +
                 ": the reply's texts are code page 936");
        }
        key = Shown(raw);
        expectKey = false;
      } else if (LooksLikeUtf8(raw)) {
        std::string member = levels.empty() || !levels.back().object ? where : where.empty() ? key : where + "." + key;
        report("member \"" + member + "\" holds " + DescribeMistakenUtf8(raw) + ": the reply's texts are code page 936");
      }
    }
  }
}

// Collects the findings of one reply.
class Reviewer {
 public:
  explicit Reviewer(std::vector<Finding>& findings) : findings_(findings) {}

  void Add(Severity severity, std::string what) { findings_.push_back({severity, std::move(what), std::string(kWhere)}); }
  bool Error(std::string what) {
    Add(Severity::Error, std::move(what));
    return false;
  }

  // A required String member; false (with an error) when it is missing or no String.
  bool ReadString(const Json& object, const char* key, std::string* out) {
    auto found = object.find(key);
    if (found == object.end()) return Error(std::string("member \"") + key + "\" is missing");
    if (!found->is_string()) {
      return Error(std::string("member \"") + key + "\" must be a String, not " + JsonTypeName(*found));
    }
    *out = found->get<std::string>();
    return true;
  }

  // A callback address as this platform's host reads it; 0 (with an error) when it is none.
  uintptr_t ReadAddress(const Json& value, const std::string& where) {
    if (!value.is_number_integer()) {
      Error(where + " must be a JSON integer (the callback's address), not " + JsonTypeName(value));
      return 0;
    }
    uintptr_t address = 0;
#if XT_RECORDS_I686
    // A 32-bit plugin writes its addresses as signed 32-bit values widened with their sign, or as unsigned ones.
    if (value.is_number_unsigned() ? value.get<uint64_t>() > 0xFFFFFFFFull : value.get<int64_t>() < -0x80000000ll) {
      Error(where + " = " + value.dump() + " does not fit in a 32-bit address");
      return 0;
    }
    address = static_cast<uintptr_t>(static_cast<uint32_t>(value.get<int64_t>()));
#else
    if (!value.is_number_unsigned() && value.get<int64_t>() < 0) {
      Error(where + " = " + value.dump() + " is negative, which is no address");
      return 0;
    }
    address = static_cast<uintptr_t>(value.get<uint64_t>());
#endif
    if (address == 0) Error(where + " is 0, which is no address");
    return address;
  }

  void ReadPermissions(const Json& data, PluginInfo& info) {
    if (!data.is_object()) {
      Error("member \"data\" must be an Object, not " + JsonTypeName(data));
      return;
    }
    for (const auto& [key, value] : data.items()) {
      if (key != "needapilist") Add(Severity::Warning, "member \"data." + key + "\" is not one a host reads");
    }
    auto list = data.find("needapilist");
    if (list == data.end()) return;
    if (!list->is_object()) {
      Error("\"data.needapilist\" must be an Object, not " + JsonTypeName(*list));
      return;
    }
    for (const auto& [api, request] : list->items()) {
      std::string where = "the permission request \"data.needapilist." + api + "\"";
      if (!request.is_object()) {
        Error(where + " must be an Object, not " + JsonTypeName(request));
        continue;
      }
      PermissionRequest permission;
      permission.api = api;
      bool wellFormed = true;
      for (auto [member, out] : {std::pair{"state", &permission.state}, std::pair{"safe", &permission.safe},
                                 std::pair{"desc", &permission.description}}) {
        auto found = request.find(member);
        if (found == request.end()) {
          wellFormed = Error(where + " lacks \"" + member + "\"");
        } else if (!found->is_string()) {
          wellFormed = Error(where + ": \"" + member + "\" must be a String, not " + JsonTypeName(*found));
        } else {
          *out = found->get<std::string>();
        }
      }
      for (auto [member, value] : {std::pair{"state", &permission.state}, std::pair{"safe", &permission.safe}}) {
        if (!value->empty() && *value != "0" && *value != "1") {
          wellFormed = Error(where + ": \"" + member + "\" must be \"0\" or \"1\", not \"" + *value + "\"");
        }
      }
      for (const auto& [member, ignored] : request.items()) {
        if (member != "state" && member != "safe" && member != "desc") {
          Add(Severity::Warning, where + " has the member \"" + member + "\", which a host does not read");
        }
      }
      permission.offered = FindHostFunction(api).has_value();
      if (!permission.offered) Add(Severity::Warning, "the plugin asks for \"" + api + "\", which this host does not offer");
      if (wellFormed) info.permissions.push_back(std::move(permission));
    }
  }

 private:
  std::vector<Finding>& findings_;
};

}  // namespace

InfoReview ReviewPluginInfo(std::string_view reply) {
  InfoReview review;
  Reviewer reviewer(review.findings);
  if (reply.empty()) {
    reviewer.Error("the reply is empty (a plugin answers empty only while the host says it is initialising)");
    return review;
  }
  // A reply that is not code page 936 is refused, but read on (what the code page does not define reads as U+FFFD),
  // so that a review finds what else is wrong.
  if (!IsWellFormedCp936(reply)) reviewer.Error("the reply is not code page 936 text");
  FindUtf8(reply, [&reviewer](std::string what) { reviewer.Add(Severity::Warning, std::move(what)); });
  Json json;
  try {
    json = Json::parse(Cp936ToUtf8(reply));
  } catch (const Json::parse_error& failure) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." without the prefix.
    std::string what = failure.what();
    auto at = what.find("] ");
    reviewer.Error("the reply is not JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
    return review;
  }
  if (!json.is_object()) {
    reviewer.Error("the reply must be a JSON Object, not " + JsonTypeName(json));
    return review;
  }

  PluginInfo& info = review.info.emplace();
  reviewer.ReadString(json, "sdkv", &info.sdkVersion);
  if (reviewer.ReadString(json, "appname", &info.name) && info.name.empty()) {
    reviewer.Error("member \"appname\" is empty: a plugin needs a name");
  }
  reviewer.ReadString(json, "author", &info.author);
  reviewer.ReadString(json, "appv", &info.version);
  reviewer.ReadString(json, "describe", &info.description);

  bool anyCallback = false;
  for (const EventType& event : EventTypes()) {
    std::string key(event.key);
    auto found = json.find(key);
    if (found == json.end()) continue;
    info.callbacks[static_cast<std::size_t>(event.kind)] = reviewer.ReadAddress(*found, "callback \"" + key + "\"");
    anyCallback = true;
  }
  for (std::string_view uncalled : UncalledCallbackKeys()) {
    std::string key(uncalled);
    auto found = json.find(key);
    if (found == json.end()) continue;
    if (reviewer.ReadAddress(*found, "callback \"" + key + "\"") != 0) {
      reviewer.Add(Severity::Note, "callback \"" + key + "\" is set, but this host never calls it");
    }
  }
  if (!anyCallback) {
    reviewer.Add(Severity::Warning, "the plugin registers no callbacks: there is nothing to deliver events to");
  }

  if (auto data = json.find("data"); data != json.end()) reviewer.ReadPermissions(*data, info);

  for (const auto& [key, ignored] : json.items()) {
    bool known = key == "sdkv" || key == "appname" || key == "author" || key == "appv" || key == "describe" ||
                 key == "data";
    for (const EventType& event : EventTypes()) {
      if (key != event.key) continue;
      known = true;
      info.listed.push_back(event.kind);
    }
    for (std::string_view uncalled : UncalledCallbackKeys()) known |= key == uncalled;
    if (!known) reviewer.Add(Severity::Warning, "member \"" + key + "\" is not one a host reads");
  }
  return review;
}

std::optional<PluginInfo> CheckPluginInfo(std::string_view reply, std::string* error) {
  InfoReview review = ReviewPluginInfo(reply);
  for (const Finding& finding : review.findings) {
    if (finding.severity != Severity::Error) continue;
    if (error) *error = finding.what;
    return std::nullopt;
  }
  for (const Finding& finding : review.findings) review.info->warnings.push_back(finding.what);
  return std::move(review.info);
}

bool Grants(const PluginInfo& info, std::string_view api) {
  for (const PermissionRequest& permission : info.permissions) {
    if (permission.api == api) return permission.state == "1";
  }
  return false;
}

bool Requests(const PluginInfo& info, std::string_view api) {
  for (const PermissionRequest& permission : info.permissions) {
    if (permission.api == api) return true;
  }
  return false;
}

}  // namespace xt::host
