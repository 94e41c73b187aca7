// expect: cannot bind|invalid initialization|cannot convert
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  xt::hostapi::RecordArray<xt::hostapi::GroupListItem> groups;
  api.GetFriendList(1, groups);  // a friend list is an array of FriendInfo
}
