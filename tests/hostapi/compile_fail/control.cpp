// The correct forms of every misuse in this folder: this case must compile, so that the others fail for their
// misuse and not for their setup.
#include <string>

#include "hostapi/host_api.h"

void Use(xt::hostapi::HostApi& api, const char* apiDescription, const char* pluginKey) {
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));
  std::string owned = "text";
  api.SendGroupMessage(1, 2, xt::Text(std::string_view("zero-terminated")));
  api.SendGroupMessage(1, 2, owned);
  xt::Text recognised;
  api.RecognizeImageText(1, "picture", recognised);
  xt::hostapi::Int64Array friends{1, 2};
  int64_t created = 0;
  api.CreateGroup(1, friends, 0, created);
  api.GetFrameworkVersion();
  xt::hostapi::RecordArray<xt::hostapi::FriendInfo> list;
  api.GetFriendList(1, list);
  api.UploadAvatar(1, xt::Bytes(std::string_view("\x89PNG")));
  int64_t sequence = 0;
  api.SendFriendMessage(1, 2, "m", &sequence);
  xt::hostapi::Record<xt::hostapi::GroupInfo> info;
  xt::hostapi::Record<xt::hostapi::GroupInfo> moved = std::move(info);
  api.QueryGroupInfo(1, 2, moved);
}
