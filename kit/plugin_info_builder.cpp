/*
 * Fills one JSON document with a plugin's texts, callback addresses and permission requests, then
 * hands it out once as text. The document's results pass through Write, which notes a failure in
 * writeFailed_ instead of reporting it, and BuildText gives an empty text once that flag is set.
 * closed_ tells writes dropped on purpose from real failures. BuildText has to come last, because
 * it closes the document.
 */
#include "kit/plugin_info_builder.h"

#include <string>

#include "hostapi/operation_info.h"
#include "json/json_heap.h"
#include "platform/codepage936.h"
#include "platform/leak_checker.h"

namespace xt::kit {

namespace {

template <typename Function>
uintptr_t AddressOf(Function* function) noexcept {
  return reinterpret_cast<uintptr_t>(function);
}

bool IsHostApiName(std::u16string_view apiName) noexcept {
  if (apiName.empty()) return false;
  for (const hostapi::OperationInfo& operation : hostapi::Operations()) {
    if (operation.apiName == apiName) return true;
  }
  return false;
}

}  // namespace

bool IsSensitiveApi(std::string_view apiName) noexcept {
  // Compared as characters: a byte-wise search in code page 936 could match the second byte of one character and
  // the first of the next.
  std::u16string wide(platform::GbkToWideLength(apiName.data(), apiName.size()), u'\0');
  // The first call only measures. The buffer is then cut to the length the conversion reports,
  // since leftover zero units would make the search below miss.
  wide.resize(platform::GbkToWide(apiName.data(), apiName.size(), wide.data()));
  return kSensitiveApiList.find(wide) != std::u16string_view::npos;
}

int64_t CallbackAddressValue(uintptr_t address) noexcept {
  if constexpr (sizeof(uintptr_t) == 4) {
    // The inner casts keep the address's 32 bits and read them as signed, the outer one widens
    // with the sign: 0x10001000 stays 268439552, while 0x80001000 becomes -2147479552.
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(address)));
  } else {
    return static_cast<int64_t>(address);
  }
}

PluginInfoBuilder::PluginInfoBuilder(const hostapi::HostApi& api, hostapi::ApiCatalogue* catalogue) noexcept
    : api_(api), catalogue_(catalogue) {
  // The JSON heap, in which the reply is built, is never destroyed (a tree may be freed at any time, even after the
  // library is unloaded), so it outlives the library's globals that reach it. A plugin on the kit has no module
  // start of its own, so the leak checker is told here, once per library, that this is by design.
  static const bool heapKept = [] {
    if (const json::JsonHeap* heap = json::JsonHeap::Module()) platform::KeepForProcessLifetime(heap);
    return true;
  }();
  static_cast<void>(heapKept);
  if (!document_.Load()) writeFailed_ = true;
  Write(document_.SetTextAt("sdkv", "3.6.4"));
}

// After BuildText, or after a permission request during initialisation, this closes the document
// once more, so Close has to tolerate being repeated.
PluginInfoBuilder::~PluginInfoBuilder() { document_.Close(); }

void PluginInfoBuilder::Write(bool written) noexcept {
  // A closed document drops its writes by design (the host is initialising); any other write that fails ran out of
  // memory, and the text would lack that member.
  if (!written && !closed_) writeFailed_ = true;
}

void PluginInfoBuilder::SetText(std::string_view key, const TextIn& value) noexcept {
  // A failed conversion leaves an empty view, which would be written as a valid empty member. The
  // flag keeps that from passing for a text the plugin chose.
  if (value.failed()) writeFailed_ = true;
  Write(document_.SetTextAt(key, value.view()));
}

void PluginInfoBuilder::SetAppName(TextIn name) noexcept {
  SetText("appname", name);
  // The view may point into `name`, which ends with this call, so a listener that keeps the name
  // has to copy it. It is called even when the document is closed.
  if (appNameListener_ != nullptr) appNameListener_(name.view());
}

void PluginInfoBuilder::SetAuthor(TextIn author) noexcept { SetText("author", author); }

void PluginInfoBuilder::SetAppVersion(TextIn version) noexcept { SetText("appv", version); }

void PluginInfoBuilder::SetDescription(TextIn description) noexcept { SetText("describe", description); }

void PluginInfoBuilder::SetCallbackAddress(std::string_view key, uintptr_t address) noexcept {
  if ((api_.HostInitialising() & 1) != 0) return;
  Write(document_.SetInt64At(key, CallbackAddressValue(address)));
}

// One definition per table row, matching the declarations the header generates from the same
// tables. The record form has to accept the row's full argument list, though only Name,
// Registration and key matter for registration.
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

void PluginInfoBuilder::SetCallbacks(std::initializer_list<Event> events) noexcept {
  // Each table row below asks this once, so the table fixes the order of the writes and repeats in
  // the list change nothing: {B, A, B} with the table order A, B writes A, then B.
  auto listed = [&events](Event event) {
    for (Event e : events) {
      if (e == event) return true;
    }
    return false;
  };
#define XT_SET_LISTED_RECORD_CALLBACK(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  if (listed(Event::k##Name)) Set##Registration##Callback(&callbacks::On##Name);
#define XT_SET_LISTED_PLAIN_CALLBACK(Name, name, Registration, key) \
  if (listed(Event::k##Name)) Set##Registration##Callback(&callbacks::On##Name);
  XT_EVENT_TABLE(XT_SET_LISTED_RECORD_CALLBACK, XT_SET_LISTED_PLAIN_CALLBACK)
#undef XT_SET_LISTED_RECORD_CALLBACK
#undef XT_SET_LISTED_PLAIN_CALLBACK
}

void PluginInfoBuilder::SetAllCallbacks() noexcept {
#define XT_SET_RECORD_CALLBACK(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  Set##Registration##Callback(&callbacks::On##Name);
#define XT_SET_PLAIN_CALLBACK(Name, name, Registration, key) Set##Registration##Callback(&callbacks::On##Name);
  XT_EVENT_TABLE(XT_SET_RECORD_CALLBACK, XT_SET_PLAIN_CALLBACK)
#undef XT_SET_RECORD_CALLBACK
#undef XT_SET_PLAIN_CALLBACK
}

void PluginInfoBuilder::CloseIfInitialising() noexcept {
  if (api_.HostInitialising() != 0) {
    document_.Close();
    closed_ = true;
  }
}

void PluginInfoBuilder::WritePermission(std::string_view name, const TextIn& description,
                                        bool sensitiveState) noexcept {
  if (description.failed()) writeFailed_ = true;
  // The name becomes one step of a dotted path, so the three members land in one object per API,
  // and asking twice addresses the same three paths.
  std::string prefix = "data.needapilist.";
  prefix.append(name);
  bool sensitive = IsSensitiveApi(name);
  Write(document_.SetTextAt(prefix + ".state", !sensitive || sensitiveState ? "1" : "0"));
  Write(document_.SetTextAt(prefix + ".safe", sensitive ? "0" : "1"));
  Write(document_.SetTextAt(prefix + ".desc", description.view()));
}

bool PluginInfoBuilder::RequestApiPermission(std::u16string_view apiName, TextIn description,
                                             bool sensitiveState) noexcept {
  CloseIfInitialising();
  if (!IsHostApiName(apiName)) return false;
  Text name = GbkFromUtf16(apiName);
  // The name matched a table row and so is not empty, which means an empty result is a conversion
  // that ran out of memory. The API does exist, so the answer is still true and the failure shows
  // in BuildText.
  if (name.empty()) {
    writeFailed_ = true;
    return true;
  }
  WritePermission(name.view(), description, sensitiveState);
  return true;
}

void PluginInfoBuilder::RequestApiPermission(int32_t index, TextIn description, bool sensitiveState) noexcept {
  CloseIfInitialising();
  Text name;
  if (catalogue_ != nullptr) {
    bool exists = false;
    name = catalogue_->NameAt(index, &exists);
    if (!exists) return;
  } else {
    std::u16string_view wide = hostapi::ApiCatalogue::NameTable(index);
    name = GbkFromUtf16(wide);
    // Both empty means the table has no name at this index, which is skipped below. An empty
    // result from a non-empty name is a failed conversion and empties the whole reply.
    if (name.empty() && !wide.empty()) writeFailed_ = true;
  }
  if (name.empty()) return;
  WritePermission(name.view(), description, sensitiveState);
}

void PluginInfoBuilder::RequestAllApiPermissions(TextIn description, bool sensitiveState) noexcept {
  for (int32_t index = 0; index < hostapi::ApiCatalogue::kEntryCount; ++index) {
    RequestApiPermission(index, description, sensitiveState);
  }
}

Text PluginInfoBuilder::BuildText() noexcept {
  // The text has to be taken before the close, since a closed document yields an empty one.
  // Setting closed_ afterwards keeps later dropped writes from counting as failures.
  Text text = writeFailed_ ? Text() : document_.ToText();
  document_.Close();
  closed_ = true;
  return text;
}

}  // namespace xt::kit
