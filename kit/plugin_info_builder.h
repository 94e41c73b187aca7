// PluginInfoBuilder: assembles the plugin-information JSON that 初始化 returns to the host: name, author, version and
// description, the addresses of the callbacks, and the host APIs the plugin asks permission to use.
//
//   xt::kit::PluginInfoBuilder info(api);                      // {"sdkv":"3.6.4"
//   info.SetAppName(u"骰子");                                   // ,"appname":"骰子"
//   info.RequestApiPermission(u"发送群消息", u"回复掷骰结果");     // ,"data":{"needapilist":{"发送群消息":{...}}}
//   info.SetCallbacks({xt::kit::Event::kGroupMessage});         // ,"groupmsaddres":<address>}
//   xt::Text reply = info.BuildText();
//
// It writes into a JSON document of its own, member by member in the order of the calls, and BuildText turns it into
// compact code page 936 text (non-ASCII characters as themselves) and closes it; a builder is used once.
// Construction writes "sdkv" "3.6.4", the version of the host's plugin interface the contract describes. While the
// host reports that it is initialising (HostApi::HostInitialising()), the callback setters write nothing and the
// first permission request closes the document, so that the built text is empty, as the host then wants it.
//
// Texts are TextIn (kit/text.h): u"..." literals, converted, or code page 936 bytes, as they are; an empty one is
// written as "". Nothing is reported: a write to the closed document is dropped, and when a write or a conversion
// fails for lack of memory the built text is empty (a host then sees a registration that failed, rather than a reply
// that lacks a callback or holds an empty name).
//
// Threads: a builder belongs to one thread (it lives inside one call of 初始化); the catalogue is read under its own
// lock. The HostApi and the catalogue must outlive the builder. Not copyable.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "contract/host_contract.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "json/json_document.h"
#include "kit/callbacks.h"
#include "kit/text.h"
#include "platform/text.h"

namespace xt::kit {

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
  // `api` gives the HostInitialising flag. `catalogue`, when given, gives the API names of the permission requests
  // by index, as the host's catalogue document holds them; without one they come from the operation table (the same
  // names).
  explicit PluginInfoBuilder(const hostapi::HostApi& api, hostapi::ApiCatalogue* catalogue = nullptr) noexcept;
  ~PluginInfoBuilder();
  PluginInfoBuilder(const PluginInfoBuilder&) = delete;
  PluginInfoBuilder& operator=(const PluginInfoBuilder&) = delete;

  // Called by every SetAppName with the name (code page 936), after it is written; null: nothing is called. The
  // plugin's own fault report names the plugin this way (星糖's ErrorReporter).
  using AppNameListener = void (*)(std::string_view name) noexcept;
  void SetAppNameListener(AppNameListener listener) noexcept { appNameListener_ = listener; }

  // ---------------------------------------------------------------------------------------------------------------
  // Texts
  // ---------------------------------------------------------------------------------------------------------------
  void SetAppName(TextIn name) noexcept;                // "appname" (the host refuses an empty one)
  void SetAuthor(TextIn author) noexcept;               // "author"
  void SetAppVersion(TextIn version) noexcept;          // "appv"
  void SetDescription(TextIn description) noexcept;     // "describe"

  // ---------------------------------------------------------------------------------------------------------------
  // Callback addresses (JSON integers, see CallbackAddressValue); nothing while the host is initialising
  // ---------------------------------------------------------------------------------------------------------------
  // The kit's callbacks (kit/callbacks.h) of the events listed, in the order of the event table whatever the order
  // of the list (an event listed twice is written once). The host calls only the callbacks a reply gives.
  void SetCallbacks(std::initializer_list<Event> events) noexcept;
  // The kit's callbacks of every event, in the order of the event table.
  void SetAllCallbacks() noexcept;

  // One setter per row of the contract's event tables, Set<Registration>Callback, writing the row's key with any
  // callback of the contract's type: for the events SetGroupMessageCallback, SetFriendMessageCallback,
  // SetEventCallback, SetSettingsCallback, SetEnableCallback, SetDisableCallback; for the members the host never
  // calls (SetGetTicketCallback, SetGetVerifyCodeCallback, SetUnitProCallback) an address.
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
  // Every host API a plugin calls must be asked for here; the user grants the requests, and `description` tells
  // them why. A request writes "data.needapilist.<name>" with "state", "safe" and "desc", all JSON strings. Not
  // sensitive: "1" and "1". Sensitive: "state" "1" with `sensitiveState`, else "0", and "safe" "0". While the host
  // is initialising, the document is closed first (and so nothing is written from then on).
  //
  // By the API's name, as the host names it (u"发送群消息"). False, and nothing written, when the operation table
  // names no such API (a misspelt name is caught here rather than by the host).
  bool RequestApiPermission(std::u16string_view apiName, TextIn description, bool sensitiveState = false) noexcept;
  // By the API's catalogue index. An index outside the catalogue, or one without an API, adds nothing.
  void RequestApiPermission(int32_t index, TextIn description, bool sensitiveState = false) noexcept;
  // RequestApiPermission for every catalogue index, from 0 to ApiCatalogue::kEntryCount - 1, in increasing order.
  void RequestAllApiPermissions(TextIn description, bool sensitiveState = false) noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // Result
  // ---------------------------------------------------------------------------------------------------------------
  // The whole document as compact text, then closes it; the empty Text once it is closed or when a write failed for
  // lack of memory. The caller owns it.
  Text BuildText() noexcept;

 private:
  void SetCallbackAddress(std::string_view key, uintptr_t address) noexcept;
  void SetText(std::string_view key, const TextIn& value) noexcept;
  void WritePermission(std::string_view name, const TextIn& description, bool sensitiveState) noexcept;
  void CloseIfInitialising() noexcept;
  void Write(bool written) noexcept;

  const hostapi::HostApi& api_;
  hostapi::ApiCatalogue* catalogue_;
  json::JsonDocument document_;
  AppNameListener appNameListener_ = nullptr;
  bool closed_ = false;       // closed by a permission request while the host is initialising, or by BuildText
  bool writeFailed_ = false;  // a write to the open document, or a conversion, failed: memory ran out
};

}  // namespace xt::kit
