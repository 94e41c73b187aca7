// The plugin's one export, 初始化: the host calls it with its API description and the PluginKey and receives the
// plugin-information text.
#include "contract/host_contract.h"

namespace {
const char* Initialise(const char* /*apiDescription*/, const char* /*pluginKey*/) { return ""; }
}  // namespace

#if defined(_WIN32)
// Exported as 初始化 in code page 936 through the .def file that plugin/CMakeLists.txt writes.
extern "C" const char* XT_HOST_CALL XtInitialise(const char* apiDescription, const char* pluginKey) {
  return Initialise(apiDescription, pluginKey);
}
#else
// The symbol table's own encoding is UTF-8, so the export carries the UTF-8 spelling.
extern "C" __attribute__((visibility("default"))) const char* 初始化(const char* apiDescription, const char* pluginKey) {
  return Initialise(apiDescription, pluginKey);
}
#endif
