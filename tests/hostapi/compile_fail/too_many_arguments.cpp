// expect: no matching function|too many arguments
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  api.GetFrameworkVersion(1);
}
