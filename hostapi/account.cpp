// Account operations: logins, devices, online state and location, keys and cookies, raw packets, the host's TEA
// cipher and the cached password. Every one is a plain call; keys, cookies and passwords pass through as arguments
// and results only, and nothing here logs or keeps them.
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

using detail::Plain;

#undef XT_UNIT_Account
#define XT_UNIT_Account(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
