// 你好, a plugin for the 青柚 host made from the xingtang SDK's template: when a member of a group writes .hello, it
// answers in the same group "你好，" and the member's account. Rename it, change its texts and its command, and add
// what your plugin does; README.md tells how to build, run and install it.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "contract/host_contract.h"
#include "hostapi/host_api.h"
#include "json/json_document.h"
#include "platform/plugin_library.h"
#include "platform/text.h"

namespace {

// The binding to the host's functions, and the information reply, which the host reads until the next 初始化.
xt::hostapi::HostApi api;
std::mutex replyLock;
xt::Text reply;

// Texts cross the boundary in code page 936. The plugin's own texts are written here in UTF-16 and converted by the
// JSON library: a text stored through a W operation reads back in code page 936 through its T twin.
xt::Text Gbk(std::u16string_view text) noexcept {
  xt::json::JsonDocument scratch;
  scratch.Load();
  scratch.SetTextAtW(u"text", text);
  return scratch.GetTextAt("text");
}

// The command: a group message that is exactly ".hello", from anyone but the bot itself, gets the greeting.
int32_t XT_HOST_CALL OnGroupMessage(const XtGroupMessageEvent* record) noexcept {
  if (record == nullptr) return 0;
  const XtGroupMessageEvent event = *record;  // the host's record lives for this call only
  if (event.senderAccount == event.botAccount) return 0;
  if (event.messageContent == nullptr || std::string_view(event.messageContent) != ".hello") return 0;
  static const xt::Text greeting = Gbk(u"你好，");
  static const xt::Text bang = Gbk(u"！");
  std::string answer = std::string(greeting.view()) + std::to_string(event.senderAccount) + std::string(bang.view());
  api.SendGroupMessage(event.botAccount, event.groupNumber, answer);
  return 0;
}

int32_t XT_HOST_CALL OnEnable() noexcept {
  api.OutputLog(Gbk(u"你好已启用：群里发 .hello 试试"));
  return 0;
}

// Asks for one host function: "state" 1 asks for it, "safe" 1 says it is not one of the host's sensitive functions,
// "desc" is shown to the user who grants it.
void RequestPermission(xt::json::JsonDocument& info, std::u16string_view apiName, std::u16string_view why) noexcept {
  std::u16string path = u"data.needapilist." + std::u16string(apiName) + u".";
  info.SetTextAtW(path + u"state", u"1");
  info.SetTextAtW(path + u"safe", u"1");
  info.SetTextAtW(path + u"desc", why);
}

// The information reply: who the plugin is, the host functions it asks to use, and its callbacks' addresses.
xt::Text BuildInformation() noexcept {
  xt::json::JsonDocument info;
  info.Load();
  info.SetTextAtW(u"sdkv", u"3.6.4");
  info.SetTextAtW(u"appname", u"你好");
  info.SetTextAtW(u"author", u"你的名字");
  info.SetTextAtW(u"appv", u"0.1.0");
  info.SetTextAtW(u"describe", u"群里发 .hello，回一句问候");
  RequestPermission(info, u"发送群消息", u"回复 .hello");
  RequestPermission(info, u"输出日志", u"启用时写一行日志");
  info.SetInt64At(XtKeyGroupMessage, static_cast<int64_t>(reinterpret_cast<intptr_t>(&OnGroupMessage)));
  info.SetInt64At(XtKeyEnable, static_cast<int64_t>(reinterpret_cast<intptr_t>(&OnEnable)));
  return info.ToText();
}

// 初始化: keep the key and the API description, then answer; while the host is still starting up, with the empty text.
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  api.Init(pluginKey != nullptr ? pluginKey : "", apiDescription != nullptr ? apiDescription : "");
  xt::Text next = api.HostInitialising() ? xt::Text() : BuildInformation();
  std::lock_guard<std::mutex> hold(replyLock);
  reply = std::move(next);
  return reply.c_str();
}

}  // namespace

// The one export, 初始化, as the host's system spells it: on Windows the stdcall function XtInitialise, which the
// .def file of xingtang_add_plugin exports under the code page 936 name (ENTRY names the function; XtInitialise
// unless given).
XT_PLUGIN_EXPORT(XtInitialise, Register)
