#include "plugin/callbacks.h"

#include <type_traits>

#include "plugin/module.h"

namespace xt::plugin {

// Each callback has its contract type (a noexcept function converts to the plain pointer type).
static_assert(std::is_convertible_v<decltype(&OnGroupMessage), XtGroupMessageCallback>);
static_assert(std::is_convertible_v<decltype(&OnPrivateMessage), XtPrivateMessageCallback>);
static_assert(std::is_convertible_v<decltype(&OnFrameworkEvent), XtFrameworkEventCallback>);
static_assert(std::is_convertible_v<decltype(&OnSettings), XtPlainCallback>);
static_assert(std::is_convertible_v<decltype(&OnEnable), XtPlainCallback>);
static_assert(std::is_convertible_v<decltype(&OnDisable), XtPlainCallback>);

int32_t XT_HOST_CALL OnGroupMessage(const XtGroupMessageEvent* event) noexcept {
  ModuleState* module = Module();
  return module != nullptr ? module->bot->OnGroupMessage(event) : 0;
}

int32_t XT_HOST_CALL OnPrivateMessage(const XtPrivateMessageEvent* event) noexcept {
  ModuleState* module = Module();
  return module != nullptr ? module->bot->OnPrivateMessage(event) : 0;
}

int32_t XT_HOST_CALL OnFrameworkEvent(const XtFrameworkEvent* event) noexcept {
  ModuleState* module = Module();
  return module != nullptr ? module->bot->OnFrameworkEvent(event) : 0;
}

int32_t XT_HOST_CALL OnSettings() noexcept {
  ModuleState* module = Module();
  return module != nullptr ? module->bot->OnSettings() : 0;
}

int32_t XT_HOST_CALL OnEnable() noexcept {
  ModuleState* module = Module();
  return module != nullptr ? module->bot->OnEnable() : 0;
}

int32_t XT_HOST_CALL OnDisable() noexcept {
  ModuleState* module = Module();
  return module != nullptr ? module->bot->OnDisable() : 0;
}

}  // namespace xt::plugin
