// expect: invalid conversion|cannot convert
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  api.SendGroupMessage("10001", 2, "x");  // accounts are numbers
}
