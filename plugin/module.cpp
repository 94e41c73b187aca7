#include "plugin/module.h"

#include <atomic>
#include <new>
#include <utility>

#include "bot/system_text.h"
#include "json/json_heap.h"
#include "kit/callbacks.h"
#include "kit/plugin_info_builder.h"
#include "platform/leak_checker.h"
#include "plugin/error_reporter.h"

namespace xt::plugin {

namespace {
std::atomic<ModuleState*> gModule{nullptr};

// The JSON heap is never destroyed (a tree may be freed at any time, even while the module ends), so it outlives an
// unloaded library, whose globals no longer reach it. The leak checker is told that this is by design, once per
// load; everything the heap holds is then counted as reachable.
void KeepJsonHeap(const json::JsonHeap* heap) noexcept { platform::KeepForProcessLifetime(heap); }
}  // namespace

ModuleState* Module() noexcept { return gModule.load(std::memory_order_acquire); }

bool ModuleStart() noexcept {
  if (Module() != nullptr) return true;
  auto* module = new (std::nothrow) ModuleState;
  if (module == nullptr) return false;
  // The run directory is not made the current directory: paths relative to it are resolved explicitly.
  // The HostApi reads the catalogue only when an operation asks for it, so it may be made first.
  module->catalogue = new (std::nothrow) hostapi::ApiCatalogue;
  module->hostApi = module->catalogue != nullptr ? new (std::nothrow) hostapi::HostApi(module->catalogue) : nullptr;
  module->bot = module->hostApi != nullptr ? new (std::nothrow) bot::Bot(*module->hostApi) : nullptr;
  // The JSON heap before the catalogue is filled: filling it loads a document, which allocates from that heap.
  json::JsonHeap* heap = module->bot != nullptr && module->bot->ready() ? json::JsonHeap::Module() : nullptr;
  if (heap == nullptr) {
    delete module->bot;
    delete module->hostApi;
    delete module->catalogue;
    delete module;
    return false;
  }
  KeepJsonHeap(heap);
  module->catalogue->Build();
  // The kit's callbacks, whose addresses the information text gives the host, hand every event to the Bot.
  kit::SetEventHandler(module->bot);
  gModule.store(module, std::memory_order_release);
  return true;
}

void ModuleEnd(bool processEnding) noexcept {
  // Other threads are gone at process end and may have owned a lock that freeing would wait for; the process's
  // memory goes with it.
  if (processEnding) return;
  ModuleState* module = gModule.exchange(nullptr, std::memory_order_acq_rel);
  if (module == nullptr) return;
  kit::SetEventHandler(nullptr);  // no callback runs any more: the host calls none after the unload began
  delete module->hostApi;    // closes its description, frees the PluginKey
  delete module->bot;        // frees the plugin data directory
  delete module->catalogue;
  module->lastInfoText = Text();
  module->pluginNameCopy = Text();
  delete module;
}

Text RegisterPlugin(std::string_view apiDescription, std::string_view pluginKey) noexcept {
  ModuleState& module = *Module();
  // 1. The builder; its construction writes "sdkv". SetAppName also registers the name for the ErrorReporter.
  kit::PluginInfoBuilder builder(*module.hostApi, module.catalogue);
  builder.SetAppNameListener(&RegisterPluginName);
  // 2. The description: a buffer holding the plugin name.
  std::string description;
  description.append(bot::PluginName());
  // 3. Bind the HostApi; it asks the host whether it is still initialising.
  module.hostApi->Init(hostapi::ApiDescription(apiDescription), hostapi::PluginKey(pluginKey));
  // 4-7. Name, author, description, version.
  builder.SetAppName(bot::PluginName());
  Text author = bot::Gbk(u"墨川");
  builder.SetAuthor(author.view());
  builder.SetDescription(description);
  builder.SetAppVersion("1.0.0");
  // 8-10. Permissions: "输出日志", "发送群消息", "上传群图片".
  Text purpose = bot::Gbk(u"测试用");
  builder.RequestApiPermission(0, purpose.view(), false);
  builder.RequestApiPermission(2, purpose.view(), false);
  builder.RequestApiPermission(14, purpose.view(), false);
  // 11-16. The callbacks: the kit's one for every row of the contract's event table, in its order.
  builder.SetAllCallbacks();
  // 17-18. The text; the builder and the buffer go at the end of the scope. A system text that could not be
  // converted for lack of memory was written empty: the registration failed, and the empty reply says so.
  Text info = builder.BuildText();
  if (author.empty() || purpose.empty()) return Text();
  return info;
}

const char* Initialise(const char* apiDescription, const char* pluginKey) noexcept {
  ModuleState* module = Module();
  if (module == nullptr) return "";
  platform::LockGuard guard(module->lock);
  Text description(apiDescription);  // null counts as empty
  Text key(pluginKey);
  Text info = RegisterPlugin(description.view(), key.view());
  // The previous text is freed only now, after the host has had it since the previous call.
  module->lastInfoText = std::move(info);
  return module->lastInfoText.c_str();
}

}  // namespace xt::plugin
