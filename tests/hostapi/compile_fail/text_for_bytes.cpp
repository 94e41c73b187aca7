// expect: invalid initialization|cannot convert|could not convert
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  api.UploadAvatar(1, "picture.png");  // Bytes hold the picture itself, not its name
}
