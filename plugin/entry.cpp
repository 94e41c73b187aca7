// The library's entry points: the export 初始化 and the hooks that run ModuleStart when the library is loaded and
// ModuleEnd when it is unloaded (platform/plugin_library.h makes them as each system's loader wants them). Nothing
// here takes the loader's lock for work of its own: no library is loaded and no thread is started. Without its state
// (ModuleStart failed) the plugin answers every call with nothing; the host's call to 初始化 then gets "".
#include "platform/plugin_library.h"
#include "plugin/module.h"

namespace {
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  return xt::plugin::Initialise(apiDescription, pluginKey);
}
bool Start() noexcept { return xt::plugin::ModuleStart(); }
void End(bool processEnding) noexcept { xt::plugin::ModuleEnd(processEnding); }
}  // namespace

XT_PLUGIN_EXPORT(XtInitialise, Register)
XT_PLUGIN_LOAD_HOOKS(Start, End)
