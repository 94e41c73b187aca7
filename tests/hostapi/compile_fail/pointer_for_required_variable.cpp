// expect: invalid initialization|cannot convert|cannot bind
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  xt::Text text;
  api.RecognizeImageText(1, "picture", &text);  // a required variable is passed by reference
}
