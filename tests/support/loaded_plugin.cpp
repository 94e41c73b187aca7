/*
 * Opens the plugin library, calls its export and turns the numbers in the reply into callable
 * function pointers. Initialise fills the callbacks from the reply text, and Unload clears them
 * together with the library handle. Pointers a caller copied out before Unload are not cleared and
 * must not be called afterwards.
 */
#include "tests/support/loaded_plugin.h"

#include <atomic>

#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace xt::test {

namespace {

template <typename Function>
Function FunctionAt(uintptr_t address) {
  return reinterpret_cast<Function>(address);
}

// A missing or non-integer member gives null, and so does a member that holds 0.
template <typename Function>
Function CallbackFrom(std::string_view reply, std::string_view key) {
  std::optional<int64_t> value = IntegerMember(reply, key);
  return value ? FunctionAt<Function>(AddressFromMember(*value)) : nullptr;
}

}  // namespace

// This is a text search and not a JSON parser: the first "key": found at any depth wins, and a
// space after the colon gives nothing.
std::optional<int64_t> IntegerMember(std::string_view json, std::string_view key) {
  std::string quoted = "\"" + std::string(key) + "\":";
  std::size_t at = json.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + quoted.size();
  bool negative = i < json.size() && json[i] == '-';
  if (negative) ++i;
  if (i >= json.size() || json[i] < '0' || json[i] > '9') return std::nullopt;
  uint64_t value = 0;
  for (; i < json.size() && json[i] >= '0' && json[i] <= '9'; ++i) value = value * 10 + static_cast<uint64_t>(json[i] - '0');
  // The digits must run up to a comma, a closing brace or the end of the text, so 12.5 and 1e3 are
  // refused instead of being read as 12 and 1.
  if (i < json.size() && json[i] != ',' && json[i] != '}') return std::nullopt;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

uintptr_t AddressFromMember(int64_t value) {
  if constexpr (sizeof(uintptr_t) == 4) {
    // An address in the upper half may arrive as a negative number: -268435456 keeps its low 32
    // bits and becomes 0xF0000000.
    return static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  } else {
    return static_cast<uintptr_t>(value);
  }
}

LoadedPlugin::LoadedPlugin(std::string path) : path_(std::move(path)) {
  library_ = platform::OpenLibrary(path_);
  // When the library does not open, the export stays null, so loaded() is false and Initialise
  // returns an empty string.
  if (library_ == nullptr) return;
  initialise_ = reinterpret_cast<XtInitialiseFunction>(platform::FindSymbol(library_, XT_EXPORT_NAME));
}

LoadedPlugin::~LoadedPlugin() { Unload(); }

// Can be called repeatedly, because the handle is null after the first call. The export and
// callback addresses lie in the unloaded module, so they are reset too.
void LoadedPlugin::Unload() {
  if (library_ != nullptr) platform::CloseLibrary(library_);
  library_ = nullptr;
  initialise_ = nullptr;
  lastReply_ = nullptr;
  callbacks_ = {};
}

std::string LoadedPlugin::FreshCopy(const TemporaryDirectory& folder) {
  static std::atomic<int> counter{0};
  std::string original = PluginLibraryPath();
  std::size_t slash = original.find_last_of("/\\");
  std::string name = slash == std::string::npos ? original : original.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // The number goes before the extension, which stays last: plugin.so becomes plugin-1.so. The
  // atomic counter keeps names apart even when threads copy at once.
  std::string copyName = name.substr(0, dot) + "-" + std::to_string(++counter) + name.substr(dot);
  std::string copy = folder.File(copyName);
  Bytes bytes;
  if (!platform::ReadWholeFile(original, &bytes) || !platform::WriteWholeFile(copy, bytes.data(), bytes.size())) {
    return std::string();
  }
  return copy;
}

std::string LoadedPlugin::Initialise(const char* apiDescription, const char* pluginKey) {
  if (initialise_ == nullptr) return std::string();
  lastReply_ = initialise_(apiDescription, pluginKey);
  std::string reply = lastReply_ != nullptr ? std::string(lastReply_) : std::string();
  // Each call reassigns every callback, so a key the new reply lacks becomes null and does not
  // keep an address from an earlier reply. A null reply was turned into empty text above and
  // clears them all.
  callbacks_.groupMessage = CallbackFrom<XtGroupMessageCallback>(reply, XtKeyGroupMessage);
  callbacks_.privateMessage = CallbackFrom<XtPrivateMessageCallback>(reply, XtKeyPrivateMessage);
  callbacks_.frameworkEvent = CallbackFrom<XtFrameworkEventCallback>(reply, XtKeyFrameworkEvent);
  callbacks_.settings = CallbackFrom<XtPlainCallback>(reply, XtKeySettings);
  callbacks_.enable = CallbackFrom<XtPlainCallback>(reply, XtKeyEnable);
  callbacks_.disable = CallbackFrom<XtPlainCallback>(reply, XtKeyDisable);
  return reply;
}

}  // namespace xt::test
