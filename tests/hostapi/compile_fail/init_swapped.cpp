// expect: could not convert|cannot convert|no matching
#include "hostapi/host_api.h"

// 初始化 passes the description first and the key second; Init takes them in that order, each as its own type.
void Misuse(xt::hostapi::HostApi& api, const char* apiDescription, const char* pluginKey) {
  api.Init(xt::hostapi::PluginKey(pluginKey), xt::hostapi::ApiDescription(apiDescription));
}
