// Messaging operations: sending, recalling, editing and forwarding messages, and the small interactions of a chat.
// Every one is a plain call; the rows are in operation_table.inc.
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

using detail::Plain;

#undef XT_UNIT_Messaging
#define XT_UNIT_Messaging(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
