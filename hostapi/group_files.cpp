// Group file operations: uploads, folders, moves, lists, forwards, download addresses and the download with a
// progress routine of the caller's (passed at pointer width). Every one is a plain call.
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

using detail::Plain;

#undef XT_UNIT_GroupFiles
#define XT_UNIT_GroupFiles(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
