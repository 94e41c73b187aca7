// expect: could not convert|cannot convert|no matching
#include <string_view>

#include "hostapi/host_api.h"

// Two plain texts could be passed either way round: each must be named for what it is.
void Misuse(xt::hostapi::HostApi& api, std::string_view apiDescription, std::string_view pluginKey) {
  api.Init(apiDescription, pluginKey);
}
