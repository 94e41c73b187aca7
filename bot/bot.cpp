#include "bot/bot.h"

#include <utility>

#include "bot/event_records.h"
#include "bot/image_list.h"
#include "bot/system_text.h"
#include "http/web_request.h"
#include "platform/http_transport.h"

namespace xt::bot {

namespace {

bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int32_t StatusFromHeaders(std::string_view rawHeaders) noexcept {
  // "HTTP/x.y SSS reason": the three digits after the first space.
  if (rawHeaders.substr(0, 5) != "HTTP/") return 0;
  std::size_t space = rawHeaders.find(' ');
  if (space == std::string_view::npos || space + 3 > rawHeaders.size()) return 0;
  int32_t status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (!IsAsciiDigit(rawHeaders[i])) return 0;
    status = status * 10 + (rawHeaders[i] - '0');
  }
  if (space + 4 < rawHeaders.size() && IsAsciiDigit(rawHeaders[space + 4])) return 0;
  return status;
}

bool HasForeignScheme(std::string_view url) noexcept {
  // A scheme is a letter followed by letters, digits, "+", "-" or "." and then ":".
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiLetter(url[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = url[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  std::string_view scheme = url.substr(0, colon);
  // "host:port/..." has no "//" after the colon and is a scheme-less URL that WebRequest sends over http.
  if (url.substr(colon + 1, 2) != "//") return false;
  return !EqualsFolded(scheme, "http") && !EqualsFolded(scheme, "https");
}

Bot::Bot(hostapi::HostApi& api, BotSettings settings) noexcept : api_(api), settings_(settings) {
  refererHeaderLine_ = "referer: ";
  refererHeaderLine_.append(settings_.refererUrl);
}

Text Bot::PluginDataDirectory() const noexcept { return dataDirectory_.Get().value(); }

Text Bot::PickImageUrl() noexcept {
  // The handle keeps this value alive for the whole read, whatever OnEnable publishes meanwhile.
  SharedText::Handle directory = dataDirectory_.Get();
  return bot::PickImageUrl(directory.value().view());
}

void Bot::Log(std::u16string_view reason, std::string_view detail, std::string_view url) noexcept {
  // "星糖：未发送图片，<reason><detail>：<url>"
  std::string line(Gbk(u"星糖：未发送图片，").view());
  line.append(Gbk(reason).view());
  line.append(detail);
  line.append(Gbk(u"：").view());
  line.append(url);
  api_.OutputLog(Text(line));
}

void Bot::Respond(int64_t botAccount, int64_t groupNumber) noexcept {
  Text url = PickImageUrl();
  if (url.empty()) return;  // no list, no lines, or the drawn line is empty
  if (HasForeignScheme(url.view())) {
    Log(u"地址不是 http 或 https", {}, url.view());
    return;
  }

  Text headers;
  http::WebRequestOutcome outcome;
  Bytes image = http::WebRequest(url.view(), {.extraHeaders = std::string_view(refererHeaderLine_),
                                              .returnedHeaders = &headers,
                                              .outcome = &outcome});
  int32_t status = StatusFromHeaders(headers.view());
  if (status == 0) {
    Log(u"下载失败：", platform::HttpErrorName(outcome.error), url.view());
    return;
  }
  std::string statusText(Decimal(status).view());
  if (status < 200 || status > 299) {
    Log(u"服务器返回状态 ", statusText, url.view());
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

int32_t Bot::OnGroupMessage(const XtGroupMessageEvent* event) noexcept {
  EventCopy<XtGroupMessageEvent> copy(event);
  if (!copy.ok()) return 0;
  if (copy->senderAccount == copy->botAccount || copy->senderAccount == copy->compareAccount) return 0;
  std::string_view content = copy->messageContent != nullptr ? std::string_view(copy->messageContent) : "";
  if (content != PluginName()) return 0;
  Respond(copy->botAccount, copy->groupNumber);
  return 0;
}

int32_t Bot::OnPrivateMessage(const XtPrivateMessageEvent* event) noexcept {
  EventCopy<XtPrivateMessageEvent> copy(event);
  // Every kind of private message is accepted and none leads to an action, so the copy is not classified here;
  // ClassifyPrivateMessage (bot/event_codes.h) tells the kinds apart for a handler that acts on one.
  return 0;
}

int32_t Bot::OnFrameworkEvent(const XtFrameworkEvent* event) noexcept {
  EventCopy<XtFrameworkEvent> copy(event);
  // Known or not, no event code leads to an action, so the code is not looked up here; IsKnownFrameworkEvent
  // (bot/event_codes.h) names the known ones for a handler that acts on one.
  return 0;
}

int32_t Bot::OnSettings() noexcept { return 0; }

int32_t Bot::OnDisable() noexcept { return 0; }

int32_t Bot::OnEnable() noexcept {
  dataDirectory_.Set(api_.GetPluginDataDirectory());
  SharedText::Handle directory = dataDirectory_.Get();
  Text path = JoinDataPath(directory.value().view(), kImageListFileName);
  static_cast<void>(CreateImageListIfMissing(path.view(), settings_.defaultImageList));
  return 0;
}

}  // namespace xt::bot
