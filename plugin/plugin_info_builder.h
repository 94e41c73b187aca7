// PluginInfoBuilder: assembles the plugin-information JSON that 初始化 returns to the host: name, author, version and
// description, the addresses of the callbacks, and the host APIs the plugin asks permission to use.
//
// It writes into a JSON document of its own, member by member in the order of the calls, and BuildText turns it into
// compact code page 936 text (non-ASCII characters as themselves) and closes it; a builder is used once. Construction
// writes "sdkv" "3.6.4". While the host reports that it is initialising (HostApi::HostInitialising()), the callback
// setters write nothing and the first permission request closes the document, so that the built text is empty.
//
//   PluginInfoBuilder builder(api, catalogue);
//   builder.SetAppName(name);                               // {"sdkv":"3.6.4","appname":"..."
//   builder.RequestApiPermission(0, description);           // "data":{"needapilist":{"输出日志":{...}}}
//   builder.SetGroupMessageCallback(&OnGroupMessage);       // "groupmsaddres":<address>
//   xt::Text info = builder.BuildText();
//
// Texts are code page 936; an empty one is written as "". Nothing is reported: a write to the closed document is
// dropped, and when a write fails for lack of memory the built text is empty (a host then sees a registration that
// failed, rather than a reply that lacks a callback or holds null for a name). A builder belongs to one thread; the
// catalogue is read under its own lock. Not copyable.
#pragma once

#include <cstdint>
#include <string_view>

#include "contract/host_contract.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "json/json_document.h"
#include "platform/text.h"

namespace xt::plugin {

// The APIs whose permission the host treats as sensitive, joined by "|" (made from the operation table's rows
// marked Sensitive). A requested API whose name occurs in this text (as a substring) asks for "safe" "0".
inline constexpr std::u16string_view kSensitiveApiList = hostapi::kSensitiveApiList;

// True when the API name (code page 936) occurs in kSensitiveApiList, compared character by character.
bool IsSensitiveApi(std::string_view apiName) noexcept;

// The JSON integer a callback address is written as: on i686 the address taken as a signed 32-bit value and widened
// with its sign (a library below 2 GiB gives the plain address); on x86_64 the full pointer width.
int64_t CallbackAddressValue(uintptr_t address) noexcept;

class PluginInfoBuilder {
 public:
  // `api` gives the HostInitialising flag, `catalogue` the API names by index; both must outlive the builder.
  PluginInfoBuilder(const hostapi::HostApi& api, hostapi::ApiCatalogue& catalogue) noexcept;
  ~PluginInfoBuilder();
  PluginInfoBuilder(const PluginInfoBuilder&) = delete;
  PluginInfoBuilder& operator=(const PluginInfoBuilder&) = delete;

  // ---------------------------------------------------------------------------------------------------------------
  // Texts
  // ---------------------------------------------------------------------------------------------------------------
  // "appname"; also replaces the plugin-name copy the ErrorReporter shows and installs the ErrorReporter.
  void SetAppName(std::string_view name) noexcept;
  void SetAuthor(std::string_view author) noexcept;          // "author"
  void SetAppVersion(std::string_view version) noexcept;     // "appv"
  void SetDescription(std::string_view description) noexcept;  // "describe"

  // ---------------------------------------------------------------------------------------------------------------
  // Callback addresses (JSON integers, see CallbackAddressValue); nothing while the host is initialising
  // ---------------------------------------------------------------------------------------------------------------
  // One setter per row of the contract's event tables, Set<Registration>Callback, writing the row's key: for the
  // events (SetGroupMessageCallback, SetFriendMessageCallback, SetEventCallback, SetSettingsCallback,
  // SetEnableCallback, SetDisableCallback) taking the callback of the contract's type; for the members the host
  // never calls (SetGetTicketCallback, SetGetVerifyCodeCallback, SetUnitProCallback) taking an address.
#define XT_DECLARE_RECORD_SETTER(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  void Set##Registration##Callback(Xt##Name##Callback callback) noexcept;
#define XT_DECLARE_PLAIN_SETTER(Name, name, Registration, key) \
  void Set##Registration##Callback(Xt##Name##Callback callback) noexcept;
#define XT_DECLARE_UNCALLED_SETTER(Registration, key) void Set##Registration##Callback(uintptr_t address) noexcept;
  XT_EVENT_TABLE(XT_DECLARE_RECORD_SETTER, XT_DECLARE_PLAIN_SETTER)
  XT_UNCALLED_CALLBACK_TABLE(XT_DECLARE_UNCALLED_SETTER)
#undef XT_DECLARE_RECORD_SETTER
#undef XT_DECLARE_PLAIN_SETTER
#undef XT_DECLARE_UNCALLED_SETTER

  // ---------------------------------------------------------------------------------------------------------------
  // Permission requests
  // ---------------------------------------------------------------------------------------------------------------
  // Asks for the API with catalogue index `index`: "data.needapilist.<name>" gets "state", "safe" and "desc", all
  // JSON strings. Not sensitive: "1" and "1". Sensitive: "state" "1" with `sensitiveState`, else "0", and "safe" "0".
  // An index outside the catalogue, or one without an API, adds nothing. While the host is initialising, the
  // document is closed first (and so nothing is written from then on).
  void RequestApiPermission(int32_t index, std::string_view description, bool sensitiveState = false) noexcept;
  // RequestApiPermission for every catalogue index, from 0 to ApiCatalogue::kEntryCount - 1, in increasing order.
  void RequestAllApiPermissions(std::string_view description, bool sensitiveState = false) noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // Result
  // ---------------------------------------------------------------------------------------------------------------
  // The whole document as compact text, then closes it; the empty Text once it is closed or when a write failed for
  // lack of memory. The caller owns it.
  Text BuildText() noexcept;

 private:
  void SetCallbackAddress(std::string_view key, uintptr_t address) noexcept;
  void Write(bool written) noexcept;

  const hostapi::HostApi& api_;
  hostapi::ApiCatalogue& catalogue_;
  json::JsonDocument document_;
  bool closed_ = false;       // closed by a permission request while the host is initialising, or by BuildText
  bool writeFailed_ = false;  // a write to the open document failed: memory ran out
};

}  // namespace xt::plugin
