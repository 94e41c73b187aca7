// 天气, a weather plugin for the 青柚 host, built on the plugin kit (kit/), the HTTP client (http/) and the JSON
// library (json/). A group message "天气 北京" asks a weather service for the city and answers in the same group:
// "北京：晴，23.5°C". The service's address is a setting: the file settings.json in the plugin's data folder, which
// the plugin writes, with an empty address for the user to fill in, the first time it is enabled. docs/kit.md walks
// through this file; the blocks between "example:" and "end" comments are the ones it shows.
//
// The service answers GET <url>?city=<the city, UTF-8, percent-encoded> with a JSON object in UTF-8 that holds at
// least {"weather": "晴", "temperature": 23.5}.
#include <cstdint>
#include <string>
#include <string_view>

#include "http/url_encoding.h"
#include "http/web_request.h"
#include "hostapi/host_api.h"
#include "json/json_document.h"
#include "kit/callbacks.h"
#include "kit/command_router.h"
#include "kit/data_folder.h"
#include "kit/format.h"
#include "kit/information_reply.h"
#include "kit/log.h"
#include "kit/plugin_info_builder.h"
#include "kit/text.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/plugin_library.h"
#include "platform/text.h"

namespace {

xt::hostapi::HostApi api;
xt::kit::InformationReply reply;

// example: weather-settings
// The settings file, in UTF-8 as an editor writes it. A new one names no service: the user writes theirs in, and until
// then the plugin asks nobody.
constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kDefaultSettings = "{\"url\": \"\"}\n";

// The service's address from the settings file in the data folder the host names now; empty when the file is
// missing or names none. Read for every question, so that an edit takes effect at once.
xt::Text ServiceUrl() {
  xt::Bytes content;
  if (!xt::platform::ReadWholeFile(xt::kit::DataFilePath(api, kSettingsFile), &content)) return xt::Text();
  xt::json::JsonDocument settings;
  if (!settings.LoadW(xt::kit::Utf16FromUtf8(content.view()))) return xt::Text();
  return settings.GetTextAt("url");
}
// end

// example: weather-fetch
// The weather in `city` (code page 936, as the message holds it), or the reason there is none. The city goes into the
// query in UTF-8 and percent-encoded, so that whatever a member writes ("&", "#", "/", a space) stays the one value
// of "city" and cannot change where the request goes. The request is bounded: an answer in 10 s and 64 KiB at most.
struct Weather {
  xt::Text weather;      // code page 936, for the answer
  xt::Text temperature;  // the number as the service wrote it
  xt::Text failure;      // empty when the answer is there
};

Weather AskService(std::string_view url, std::string_view city) {
  Weather result;
  std::string request(url);
  request += request.find('?') == std::string::npos ? "?city=" : "&city=";
  request += xt::http::PercentEncodeQueryComponent(xt::kit::Utf8FromGbk(city)).view();
  xt::http::WebRequestOutcome outcome;
  xt::Bytes body =
      xt::http::WebRequest(request, {.deadlineMs = 10000, .maxBodyBytes = 64 * 1024, .outcome = &outcome});
  if (!outcome.responded) {
    result.failure = xt::kit::Format(u"服务没有回答（{}）", xt::platform::HttpErrorName(outcome.error));
  } else if (outcome.status < 200 || outcome.status > 299) {
    result.failure = xt::kit::Format(u"服务回答了状态 {}", outcome.status);
  } else if (!outcome.complete) {
    result.failure = xt::kit::Format(u"回答不完整（{}）", xt::platform::HttpErrorName(outcome.error));
  } else {
    xt::json::JsonDocument answer;
    if (answer.LoadW(xt::kit::Utf16FromUtf8(body.view()))) {
      result.weather = answer.GetTextAt("weather");
      result.temperature = answer.GetTextAt("temperature");
    }
    if (result.weather.empty() || result.temperature.empty()) result.failure = xt::kit::Format(u"回答里没有天气");
  }
  return result;
}
// end

// example: weather-handler
class WeatherPlugin final : public xt::kit::EventHandler {
 public:
  WeatherPlugin() noexcept {
    router_.Prefix(u"天气", [this](const xt::kit::CommandCall& call) {
      Answer(call);
      return 0;
    });
  }

  int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override { return router_.Dispatch(event); }

  // The settings file, written once: an existing one, edited by the user, is never replaced.
  int32_t OnEnable() noexcept override {
    xt::Text path = xt::kit::DataFilePath(api, kSettingsFile);
    if (xt::kit::CreateFileIfMissing(path.view(), kDefaultSettings) == xt::kit::FileCreation::kCreated) {
      log_.Write(u"已写入设置文件 {}，请在其中填写天气服务的地址", path);
    }
    return 0;
  }

 private:
  // The answer goes to the group; why there is none goes to the host's log as well. The log names neither the
  // service's address (it may carry the service's key) nor anything else from the settings.
  void Answer(const xt::kit::CommandCall& call) {
    if (call.arguments.empty()) {
      call.Reply(u"用法：天气 城市，例如 天气 北京");
      return;
    }
    xt::Text url = ServiceUrl();
    if (url.empty()) {
      log_.Write(u"设置文件 {} 里没有 url", kSettingsFile);
      call.Reply(xt::kit::Format(u"查不到{}的天气", call.arguments));
      return;
    }
    Weather weather = AskService(url.view(), call.arguments);
    if (!weather.failure.empty()) {
      log_.Write(u"查不到{}的天气：{}", call.arguments, weather.failure);
      call.Reply(xt::kit::Format(u"查不到{}的天气", call.arguments));
      return;
    }
    call.Reply(xt::kit::Format(u"{}：{}，{}°C", call.arguments, weather.weather, weather.temperature));
  }

  xt::kit::CommandRouter router_{api};
  xt::kit::Log log_{api, u"天气："};
};

WeatherPlugin plugin;
// end

// example: weather-register
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));
  xt::kit::SetEventHandler(&plugin);
  xt::kit::PluginInfoBuilder info(api);
  info.SetAppName(u"天气");
  info.SetAuthor(u"星糖示例");
  info.SetAppVersion(u"1.0.0");
  info.SetDescription(u"群里发 天气 北京，回复北京的天气（天气服务的地址写在数据目录的 settings.json 里）");
  info.RequestApiPermission(u"发送群消息", u"回复天气");
  info.RequestApiPermission(u"输出日志", u"记录查不到天气的原因");
  info.RequestApiPermission(u"取插件数据目录", u"读取设置文件");
  info.SetCallbacks({xt::kit::Event::kGroupMessage, xt::kit::Event::kEnable});
  return reply.Keep(info.BuildText());
}
// end

}  // namespace

XT_PLUGIN_EXPORT(WeatherInitialise, Register)
