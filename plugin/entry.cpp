// The library's entry points: the export 初始化 and the hooks that run ModuleStart when the library is loaded and
// ModuleEnd when it is unloaded. Nothing here takes the loader's lock for work of its own: no library is loaded and
// no thread is started.
#include "contract/host_contract.h"
#include "plugin/module.h"

#if defined(_WIN32)

// Exported as 初始化 in code page 936 through the .def file that plugin/CMakeLists.txt writes.
extern "C" const char* XT_HOST_CALL XtInitialise(const char* apiDescription, const char* pluginKey) {
  return xt::plugin::Initialise(apiDescription, pluginKey);
}

// DllMain with the Win32 types spelled as their ABI types (HINSTANCE, DWORD, LPVOID; BOOL is int), since only the
// platform layer includes <windows.h>.
namespace {
constexpr unsigned long kDllProcessDetach = 0;
constexpr unsigned long kDllProcessAttach = 1;
}  // namespace

extern "C" int XT_HOST_CALL DllMain(void* /*instance*/, unsigned long reason, void* reserved) {
  if (reason == kDllProcessAttach) return xt::plugin::ModuleStart() ? 1 : 0;
  // A non-null reserved argument on detach means the process is ending.
  if (reason == kDllProcessDetach) xt::plugin::ModuleEnd(reserved != nullptr);
  return 1;
}

#else

// The symbol table's own encoding is UTF-8, so the export carries the UTF-8 spelling.
extern "C" __attribute__((visibility("default"))) const char* 初始化(const char* apiDescription, const char* pluginKey) {
  return xt::plugin::Initialise(apiDescription, pluginKey);
}

namespace {
// The library's own constructor and destructor run when it is loaded and unloaded (dlopen and dlclose, or the start
// and end of a process that links it). At process end the destructor frees as on unload: no thread of the plugin's
// own can hold a lock, and the leak checkers see every block returned.
__attribute__((constructor)) void StartModule() {
  if (!xt::plugin::ModuleStart()) {
    // Without its state the plugin answers every call with nothing; the host's call to 初始化 then gets "".
  }
}
__attribute__((destructor)) void EndModule() { xt::plugin::ModuleEnd(false); }
}  // namespace

#endif
