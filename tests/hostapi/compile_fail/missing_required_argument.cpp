// expect: no matching function|too few arguments
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  api.SendGroupMessage(1, 2);  // the message is required
}
