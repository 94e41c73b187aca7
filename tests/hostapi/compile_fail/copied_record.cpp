// expect: deleted
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  xt::hostapi::Record<xt::hostapi::GroupInfo> info;
  xt::hostapi::Record<xt::hostapi::GroupInfo> copy = info;  // a record has one owner
  api.QueryGroupInfo(1, 2, copy);
}
