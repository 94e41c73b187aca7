// The operation descriptions, expanded from hostapi/operation_table.inc.
#include "hostapi/operation_info.h"

#include <array>

#include "hostapi/detail/catalogue_table.h"
#include "hostapi/detail/preprocessor.h"

namespace xt::hostapi {

namespace {

using detail::Unlisted;

// The row's permission word is pasted onto this prefix, so a row with a word other than Sensitive
// or Ordinary fails to compile.
#define XT_PERMISSION_IS_Sensitive true
#define XT_PERMISSION_IS_Ordinary false

// One array of parameters per operation (a leading empty one keeps the arrays of parameterless rows non-empty).
#define XT_PARAM_INFO(tuple) XT_PARAM_INFO_ tuple
// The "" joins with the stringized default when there is one, and stands alone as the empty
// leftOut of a required parameter: (int32_t, time, 0) would give "int32_t", "time", "0".
#define XT_PARAM_INFO_(type, role, ...) ParameterInfo{#type, #role, "" __VA_OPT__(#__VA_ARGS__)}
#define XT_HOST_OPERATION(family, Name, apiName, index, permission, Result, Hooks, description, ...) \
  constexpr ParameterInfo kParameters##Name[] = {{} __VA_OPT__(, XT_PP_FOR_EACH(XT_PARAM_INFO, __VA_ARGS__))};
#include "hostapi/operation_table.inc"
#undef XT_HOST_OPERATION

// The leading 0 is a placeholder for number, filled in below. subspan(1) skips the empty first
// element, so a parameterless row gets an empty span.
constexpr OperationInfo kRows[] = {
#define XT_HOST_OPERATION(family, Name, apiName, index, permission, Result, Hooks, description, ...)        \
  {0,           #family,                                                                                \
   #Name,       apiName,                                                                                \
   index,       XT_PERMISSION_IS_##permission,                                                          \
   #Result,     #Hooks,                                                                                 \
   description, std::span<const ParameterInfo>(kParameters##Name).subspan(1)},
#include "hostapi/operation_table.inc"
#undef XT_HOST_OPERATION
};

constexpr std::size_t kOperationCount = sizeof kRows / sizeof kRows[0];

const std::array<OperationInfo, kOperationCount> kNumbered = [] {
  std::array<OperationInfo, kOperationCount> rows{};
  for (std::size_t k = 0; k < kOperationCount; ++k) {
    rows[k] = kRows[k];
    // Numbers follow the row order of the table, starting at 1: k = 0 gives 1. Moving a row
    // renumbers those after it.
    rows[k].number = static_cast<int>(k + 1);
  }
  return rows;
}();

}  // namespace

// The span views static storage, so callers may keep it but own nothing.
std::span<const OperationInfo> Operations() noexcept { return kNumbered; }

}  // namespace xt::hostapi
