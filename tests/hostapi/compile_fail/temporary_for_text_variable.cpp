// expect: cannot bind non-const lvalue reference
#include "hostapi/host_api.h"

void Misuse(xt::hostapi::HostApi& api) {
  api.RecognizeImageText(1, "picture", xt::Text("a temporary cannot receive the result"));
}
