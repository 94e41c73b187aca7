#include "bot/bot.h"

#include <utility>

#include "bot/image_list.h"
#include "bot/system_text.h"
#include "http/web_request.h"
#include "kit/data_folder.h"
#include "platform/http_transport.h"

namespace xt::bot {

Bot::Bot(hostapi::HostApi& api, BotSettings settings) noexcept
    : api_(api), settings_(settings), router_(api), log_(api, u"星糖：") {
  refererHeaderLine_ = "referer: ";
  refererHeaderLine_.append(settings_.refererUrl);
  // The responder: the plugin's name, exactly, from anyone but the bot (the router ignores the bot's own account and
  // the record's compareAccount).
  ready_ = router_.Exact(PluginName(), [this](const kit::CommandCall& call) {
    Respond(call.event.botAccount(), call.event.groupNumber());
    return 0;
  });
  ready_ = ready_ && !log_.prefix().empty();
}

Text Bot::PluginDataDirectory() const noexcept { return dataDirectory_.Get().value(); }

Text Bot::PickImageUrl() noexcept {
  // The handle keeps this value alive for the whole read, whatever OnEnable publishes meanwhile.
  SharedText::Handle directory = dataDirectory_.Get();
  return bot::PickImageUrl(directory.value().view());
}

void Bot::Log(std::u16string_view reason, std::string_view detail, std::string_view url) noexcept {
  log_.Write(u"未发送图片，{}{}：{}", reason, detail, url);  // "星糖：未发送图片，<reason><detail>：<url>"
}

void Bot::Respond(int64_t botAccount, int64_t groupNumber) noexcept {
  using platform::HttpError;
  Text url = PickImageUrl();
  if (url.empty()) return;  // no list, no lines, or the drawn line is empty

  http::WebRequestOutcome outcome;
  Bytes image = http::WebRequest(url.view(), {.extraHeaders = std::string_view(refererHeaderLine_),
                                              .deadlineMs = settings_.downloadDeadlineMs,
                                              .maxBodyBytes = settings_.maxImageBytes,
                                              .outcome = &outcome});
  if (outcome.error == HttpError::kUnsupportedScheme) {
    Log(u"地址不是 http 或 https", {}, url.view());
    return;
  }
  if (!outcome.responded) {
    Log(u"下载失败：", platform::HttpErrorName(outcome.error), url.view());
    return;
  }
  std::string statusText(Decimal(outcome.status).view());
  if (outcome.status < 200 || outcome.status > 299) {
    Log(u"服务器返回状态 ", statusText, url.view());
    return;
  }
  if (outcome.error == HttpError::kTooLarge) {
    std::string limit(Decimal(static_cast<int64_t>(settings_.maxImageBytes)).view());
    limit.append(Gbk(u" 字节").view());
    Log(u"图片大于上限 ", limit, url.view());
    return;
  }
  if (!outcome.complete) {
    Log(u"下载不完整：状态 ", statusText + ", " + platform::HttpErrorName(outcome.error), url.view());
    return;
  }
  if (image.empty()) {
    Log(u"下载内容为空：状态 ", statusText, url.view());
    return;
  }

  Text imageCode = api_.UploadGroupImage(botAccount, groupNumber, false, image, 0, 0, false);
  if (imageCode.empty()) {
    Log(u"上传群图片没有返回图片代码", {}, url.view());
    return;
  }
  api_.SendGroupMessage(botAccount, groupNumber, imageCode, false);
}

int32_t Bot::OnGroupMessage(const kit::GroupMessage& event) noexcept { return router_.Dispatch(event); }

int32_t Bot::OnPrivateMessage(const kit::PrivateMessage& event) noexcept {
  // Every kind of private message is accepted and none leads to an action, so the event is not classified here;
  // ClassifyPrivateMessage (bot/event_codes.h) tells the kinds apart for a handler that acts on one.
  static_cast<void>(event);
  return 0;
}

int32_t Bot::OnFrameworkEvent(const kit::FrameworkEvent& event) noexcept {
  // Known or not, no event code leads to an action, so the code is not looked up here; IsKnownFrameworkEvent
  // (bot/event_codes.h) names the known ones for a handler that acts on one.
  static_cast<void>(event);
  return 0;
}

int32_t Bot::OnSettings() noexcept { return 0; }

int32_t Bot::OnDisable() noexcept { return 0; }

int32_t Bot::OnEnable() noexcept {
  dataDirectory_.Set(api_.GetPluginDataDirectory());
  SharedText::Handle directory = dataDirectory_.Get();
  Text path = kit::JoinDataPath(directory.value().view(), kImageListFileName);
  static_cast<void>(kit::CreateFileIfMissing(path.view(), settings_.defaultImageList));
  return 0;
}

}  // namespace xt::bot
