// expect: deleted
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  api.SendGroupMessage(1, 2, std::string_view("not zero-terminated"));  // make a Text first
}
