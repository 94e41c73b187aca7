#include "plugin/callbacks.h"

#include <type_traits>

#include "plugin/module.h"

namespace xt::plugin {

// Each callback has its contract type (a noexcept function converts to the plain pointer type) and hands the event to
// the Bot's handler of the same name.
#define XT_DEFINE_RECORD_TRAMPOLINE(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  static_assert(std::is_convertible_v<decltype(&On##Name), Xt##Name##Callback>);                     \
  int32_t XT_HOST_CALL On##Name(const Record* event) noexcept {                                      \
    ModuleState* module = Module();                                                                  \
    return module != nullptr ? module->bot->On##Name(event) : 0;                                     \
  }
#define XT_DEFINE_PLAIN_TRAMPOLINE(Name, name, Registration, key)                 \
  static_assert(std::is_convertible_v<decltype(&On##Name), Xt##Name##Callback>); \
  int32_t XT_HOST_CALL On##Name() noexcept {                                     \
    ModuleState* module = Module();                                              \
    return module != nullptr ? module->bot->On##Name() : 0;                      \
  }
XT_EVENT_TABLE(XT_DEFINE_RECORD_TRAMPOLINE, XT_DEFINE_PLAIN_TRAMPOLINE)

}  // namespace xt::plugin
