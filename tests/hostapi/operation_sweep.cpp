// The sweep list, expanded from the operation table.
#include "tests/hostapi/operation_sweep.h"

#include <tuple>
#include <utility>

#include "hostapi/detail/preprocessor.h"

namespace xt::test {

using namespace xt::hostapi;  // the table's parameter types are written as the binding's own names

#define XT_SAMPLE(tuple) XT_SAMPLE_ tuple
#define XT_SAMPLE_(type, name, ...) samples.template Get<type>()
#define XT_SAMPLE_TYPE(tuple) XT_SAMPLE_TYPE_ tuple
#define XT_SAMPLE_TYPE_(type, name, ...) type

// The samples are drawn inside a braced list, so in parameter order (a call's own arguments are evaluated in no
// fixed order), then passed on.
const std::vector<SweptOperation>& SweptOperations() {
  static const std::vector<SweptOperation> operations = [] {
    std::vector<SweptOperation> list;
    int number = 0;
#define XT_HOST_OPERATION(family, Name, apiName, index, permission, Result, Hooks, description, ...)          \
  list.push_back({++number, #Name, [](auto& api, [[maybe_unused]] auto& samples) -> Outcome {               \
                    std::tuple<XT_PP_FOR_EACH(XT_SAMPLE_TYPE, __VA_ARGS__)> arguments{                      \
                        XT_PP_FOR_EACH(XT_SAMPLE, __VA_ARGS__)};                                            \
                    return std::apply(                                                                      \
                        [&](auto&&... given) -> Outcome {                                                   \
                          if constexpr (std::is_void_v<Result>) {                                           \
                            api.Name(std::forward<decltype(given)>(given)...);                              \
                            return Outcome{};                                                               \
                          } else {                                                                          \
                            return Summarize(api.Name(std::forward<decltype(given)>(given)...));            \
                          }                                                                                 \
                        },                                                                                  \
                        arguments);                                                                         \
                  }});
#include "hostapi/operation_table.inc"
#undef XT_HOST_OPERATION
    return list;
  }();
  return operations;
}

}  // namespace xt::test
