// expect: cannot bind non-const lvalue reference
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  xt::hostapi::Int64Array friends{1, 2};
  api.CreateGroup(1, friends, 0, 5);  // the host stores into this argument
}
