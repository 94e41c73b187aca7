// The six callbacks whose addresses the information text gives the host. Each forwards to the module's Bot and
// returns 0 (also when the module state is gone). They use the host's calling convention. Thread-safe.
#pragma once

#include <cstdint>

#include "contract/host_contract.h"

namespace xt::plugin {

int32_t XT_HOST_CALL OnGroupMessage(const XtGroupMessageEvent* event) noexcept;
int32_t XT_HOST_CALL OnPrivateMessage(const XtPrivateMessageEvent* event) noexcept;
int32_t XT_HOST_CALL OnFrameworkEvent(const XtFrameworkEvent* event) noexcept;
int32_t XT_HOST_CALL OnSettings() noexcept;
int32_t XT_HOST_CALL OnEnable() noexcept;
int32_t XT_HOST_CALL OnDisable() noexcept;

}  // namespace xt::plugin
