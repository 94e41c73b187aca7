// The callbacks whose addresses the information text gives the host: one per row of the contract's event table
// (XT_EVENT_TABLE in contract/host_contract.h), each named On<Name> and of the contract's type Xt<Name>Callback.
// Each forwards to the module's Bot handler of the same name and returns its result, or 0 when the module state is
// gone. They use the host's calling convention. Thread-safe.
#pragma once

#include <cstdint>

#include "contract/host_contract.h"

namespace xt::plugin {

#define XT_DECLARE_RECORD_TRAMPOLINE(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  int32_t XT_HOST_CALL On##Name(const Record* event) noexcept;
#define XT_DECLARE_PLAIN_TRAMPOLINE(Name, name, Registration, key) int32_t XT_HOST_CALL On##Name() noexcept;
XT_EVENT_TABLE(XT_DECLARE_RECORD_TRAMPOLINE, XT_DECLARE_PLAIN_TRAMPOLINE)
#undef XT_DECLARE_RECORD_TRAMPOLINE
#undef XT_DECLARE_PLAIN_TRAMPOLINE

}  // namespace xt::plugin
