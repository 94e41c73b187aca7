// expect: invalid conversion|cannot convert
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  int32_t sequence = 0;
  api.SendFriendMessage(1, 2, "m", &sequence);  // this out-value is 64 bits wide
}
