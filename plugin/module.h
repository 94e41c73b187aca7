// The module: the state the plugin keeps for as long as it is loaded, what runs when it is loaded and unloaded, and
// the registration behind the export 初始化.
//
// ModuleStart runs when the library is loaded (DllMain on Windows, a constructor on Linux; plugin/entry.cpp) and
// creates, in this order: the HostApi instance (empty PluginKey, no description), the ApiCatalogue, the JsonHeap
// (the JSON library's module heap, never destroyed) and then fills the catalogue, which allocates from that heap;
// last it installs the Bot as the handler of the kit's callbacks (kit/callbacks.h), whose addresses the information
// text gives the host. ModuleEnd runs when it is unloaded, removes the handler and frees, in this order: the HostApi
// instance, the plugin data directory (with the bot that holds it), the catalogue, the last information text and
// the plugin-name copy. When the process is
// ending (Windows: DLL_PROCESS_DETACH with a non-null reserved argument) other threads are gone and may have owned a
// document's lock, so nothing is freed then.
//
// The plugin never changes the host process's current directory: the paths it resolves relative to the host's run
// directory (img.txt before the first enable, the voice tools) are resolved against that folder explicitly.
//
// Threads: ModuleStart and ModuleEnd run on the loader's thread, before the first and after the last call into the
// plugin. 初始化 runs under the module lock as a whole (the host calls it rarely), so two concurrent calls never free
// the same information text; callbacks run concurrently with it and with each other (the HostApi publishes a new
// key and description without freeing those a running call uses).
#pragma once

#include <cstdint>
#include <string_view>

#include "bot/bot.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "platform/recursive_lock.h"
#include "platform/text.h"

namespace xt::plugin {

struct ModuleState {
  hostapi::HostApi* hostApi = nullptr;
  hostapi::ApiCatalogue* catalogue = nullptr;
  bot::Bot* bot = nullptr;              // holds the plugin data directory
  platform::RecursiveLock lock;         // around 初始化 and the plugin-name copy
  Text lastInfoText;                    // the text the last 初始化 returned; valid until the next call
  Text pluginNameCopy;                  // the name SetAppName last registered, for the ErrorReporter
};

// The module's state: null before ModuleStart, after ModuleEnd, and when ModuleStart failed. Thread-safe.
ModuleState* Module() noexcept;

// Creates the module state. False when memory runs out (the library then refuses to load). Calling it again while
// the state exists does nothing and returns true.
bool ModuleStart() noexcept;

// Frees the module state; with `processEnding` it frees nothing. Null state: nothing to do.
void ModuleEnd(bool processEnding) noexcept;

// The registration (steps of RegisterPlugin): builds the plugin-information text after binding the HostApi to
// `pluginKey` and `apiDescription`. Returns the text, owned by the caller; the empty Text when the host reported
// that it is initialising (then and for every later call). Requires the module state; call it under the module lock.
Text RegisterPlugin(std::string_view apiDescription, std::string_view pluginKey) noexcept;

// The body of the export 初始化: null arguments count as empty; the result is kept as the last information text and
// returned (never null), valid until the next call or until the library is unloaded. Thread-safe.
const char* Initialise(const char* apiDescription, const char* pluginKey) noexcept;

}  // namespace xt::plugin
