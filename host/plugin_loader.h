// Loading a plugin library the way a host does, with a message that says why a file cannot be a plugin: no file, a
// folder, not a library for this platform (or one cut short), not loadable, no export 初始化.
//
// Thread-safe, but a library's start-up code runs on the calling thread: callers that guard faults set the fault
// context first (host/guarded_call.h).
#pragma once

#include <string>

#include "contract/host_contract.h"

namespace xt::platform {
struct LoadedLibrary;
}

namespace xt::host {

// Why the file at the path (UTF-8) is no plugin library this host can load, judged before loading it: "no plugin at
// x: the file does not exist", "x is a folder, not a plugin library", "x is not a plugin this host can load: it is a
// Windows DLL: ..."; empty when it may be one.
std::string CheckPluginFile(const std::string& utf8Path);

struct LoadedPlugin {
  platform::LoadedLibrary* library = nullptr;  // null when it could not be loaded
  XtInitialiseFunction initialise = nullptr;   // null when the library has no export 初始化
  std::string error;                           // why not, when either is null
};

// Loads the library (after CheckPluginFile has accepted it) and finds its export. A library without the export stays
// loaded (its `library` is set): the caller unloads it with platform::CloseLibrary.
LoadedPlugin LoadPluginLibrary(const std::string& utf8Path);

}  // namespace xt::host
