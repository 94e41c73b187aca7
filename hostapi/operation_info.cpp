// The operation descriptions, expanded from hostapi/operation_table.inc.
#include "hostapi/operation_info.h"

#include <array>

#include "hostapi/detail/preprocessor.h"

namespace xt::hostapi {

namespace {

// One array of parameter texts per operation (a leading "" keeps the arrays of parameterless rows non-empty).
#define XT_HOST_OPERATION(family, Name, apiName, Result, Hooks, ...) \
  constexpr std::string_view kParameters##Name[] = {"" __VA_OPT__(, XT_PP_FOR_EACH(XT_PARAM_DOC, __VA_ARGS__))};
#include "hostapi/operation_table.inc"
#undef XT_HOST_OPERATION

constexpr OperationInfo kRows[] = {
#define XT_HOST_OPERATION(family, Name, apiName, Result, Hooks, ...)                     \
  {0, #family, #Name, apiName, #Result, #Hooks,                                        \
   std::span<const std::string_view>(kParameters##Name).subspan(1)},
#include "hostapi/operation_table.inc"
#undef XT_HOST_OPERATION
};

constexpr std::size_t kOperationCount = sizeof kRows / sizeof kRows[0];
static_assert(kOperationCount == 243, "the host API has 243 operations");

const std::array<OperationInfo, kOperationCount> kNumbered = [] {
  std::array<OperationInfo, kOperationCount> rows{};
  for (std::size_t k = 0; k < kOperationCount; ++k) {
    rows[k] = kRows[k];
    rows[k].number = static_cast<int>(k + 1);
  }
  return rows;
}();

}  // namespace

std::span<const OperationInfo> Operations() noexcept { return kNumbered; }

}  // namespace xt::hostapi
