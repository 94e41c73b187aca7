/*
 * Collects a plugin's registration data member by member in a JSON document and hands it over once
 * as text. The setters pass the result of each document write to Write, which folds failures into
 * one flag that BuildText reads at the end, so callers check nothing in between. closed_ tells a
 * document shut on purpose from one whose writes fail. The callback setters are generated from the
 * contract's event tables and meet in SetCallbackAddress.
 */
#include "plugin/plugin_info_builder.h"

#include <string>
#include <vector>

#include "bot/system_text.h"
#include "platform/codepage936.h"
#include "plugin/error_reporter.h"

namespace xt::plugin {

namespace {

template <typename Function>
uintptr_t AddressOf(Function* function) noexcept {
  return reinterpret_cast<uintptr_t>(function);
}

}  // namespace

bool IsSensitiveApi(std::string_view apiName) noexcept {
  // Compared as characters: a byte-wise search in code page 936 could match the second byte of one character and
  // the first of the next.
  std::u16string wide(platform::GbkToWideLength(apiName.data(), apiName.size()), u'\0');
  // The first length only sizes the buffer; trimming to the count actually converted keeps padding
  // zeros out of the search.
  wide.resize(platform::GbkToWide(apiName.data(), apiName.size(), wide.data()));
  // An empty text is found at position 0 and would count as sensitive; RequestApiPermission
  // returns on an empty name before it asks.
  return kSensitiveApiList.find(wide) != std::u16string_view::npos;
}

int64_t CallbackAddressValue(uintptr_t address) noexcept {
  if constexpr (sizeof(uintptr_t) == 4) {
    // The step through int32_t makes the sign: 0x90000000 is written as -1879048192, while
    // 0x10000000 stays 268435456.
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(address)));
  } else {
    return static_cast<int64_t>(address);
  }
}

PluginInfoBuilder::PluginInfoBuilder(const hostapi::HostApi& api, hostapi::ApiCatalogue& catalogue) noexcept
    : api_(api), catalogue_(catalogue) {
  // A document that cannot be set up counts as a failed write, so BuildText later gives the empty
  // Text.
  if (!document_.Load()) writeFailed_ = true;
  Write(document_.SetTextAt("sdkv", "3.6.4"));
}

// Also runs after BuildText has closed the document, so Close must accept a second call.
PluginInfoBuilder::~PluginInfoBuilder() { document_.Close(); }

void PluginInfoBuilder::Write(bool written) noexcept {
  // A closed document drops its writes by design (the host is initialising); any other write that fails ran out of
  // memory, and the text would lack that member.
  if (!written && !closed_) writeFailed_ = true;
}

void PluginInfoBuilder::SetAppName(std::string_view name) noexcept {
  Write(document_.SetTextAt("appname", name));
  // Runs whatever became of the write above, even when the document is closed.
  RegisterPluginName(name);
}

void PluginInfoBuilder::SetAuthor(std::string_view author) noexcept { Write(document_.SetTextAt("author", author)); }

void PluginInfoBuilder::SetAppVersion(std::string_view version) noexcept {
  Write(document_.SetTextAt("appv", version));
}

void PluginInfoBuilder::SetDescription(std::string_view description) noexcept {
  Write(document_.SetTextAt("describe", description));
}

void PluginInfoBuilder::SetCallbackAddress(std::string_view key, uintptr_t address) noexcept {
  // Returns before Write, so a skipped address is not taken for a failure.
  if ((api_.HostInitialising() & 1) != 0) return;
  Write(document_.SetInt64At(key, CallbackAddressValue(address)));
}

// The table also passes the record, its two sizes and its fields; a setter needs only the callback
// type, the registration name and the key.
#define XT_DEFINE_RECORD_SETTER(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  void PluginInfoBuilder::Set##Registration##Callback(Xt##Name##Callback callback) noexcept {      \
    SetCallbackAddress(key, AddressOf(callback));                                                 \
  }
#define XT_DEFINE_PLAIN_SETTER(Name, name, Registration, key)                                 \
  void PluginInfoBuilder::Set##Registration##Callback(Xt##Name##Callback callback) noexcept { \
    SetCallbackAddress(key, AddressOf(callback));                                            \
  }
#define XT_DEFINE_UNCALLED_SETTER(Registration, key)                                   \
  void PluginInfoBuilder::Set##Registration##Callback(uintptr_t address) noexcept { \
    SetCallbackAddress(key, address);                                                 \
  }
XT_EVENT_TABLE(XT_DEFINE_RECORD_SETTER, XT_DEFINE_PLAIN_SETTER)
XT_UNCALLED_CALLBACK_TABLE(XT_DEFINE_UNCALLED_SETTER)

void PluginInfoBuilder::RequestApiPermission(int32_t index, std::string_view description,
                                             bool sensitiveState) noexcept {
  if (api_.HostInitialising() != 0) {
    document_.Close();
    // Must be set before the writes below: they fail on the closed document, and Write ignores
    // that only when closed_ is true.
    closed_ = true;
  }
  bool exists = false;
  Text name = catalogue_.NameAt(index, &exists);
  if (!exists || name.empty()) return;

  std::string prefix = "data.needapilist.";
  prefix.append(name.view());
  bool sensitive = IsSensitiveApi(name.view());
  // The condition groups as (!sensitive || sensitiveState), so the caller's flag counts only for a
  // sensitive API.
  Write(document_.SetTextAt(prefix + ".state", !sensitive || sensitiveState ? "1" : "0"));
  Write(document_.SetTextAt(prefix + ".safe", sensitive ? "0" : "1"));
  Write(document_.SetTextAt(prefix + ".desc", description));
}

void PluginInfoBuilder::RequestAllApiPermissions(std::string_view description, bool sensitiveState) noexcept {
  for (int32_t index = 0; index < hostapi::ApiCatalogue::kEntryCount; ++index) {
    RequestApiPermission(index, description, sensitiveState);
  }
}

Text PluginInfoBuilder::BuildText() noexcept {
  // The text has to be taken while the document is still open.
  Text text = writeFailed_ ? Text() : document_.ToText();
  document_.Close();
  closed_ = true;
  return text;
}

}  // namespace xt::plugin
