// 你好, a plugin for the 青柚 host made from the xingtang SDK's template: when a member of a group writes .hello, it
// answers in the same group "你好，" and the member's account. Rename it, change its texts and its command, and add
// what your plugin does; README.md tells how to build, run and install it.
#include <cstdint>

#include "hostapi/host_api.h"
#include "kit/callbacks.h"
#include "kit/command_router.h"
#include "kit/format.h"
#include "kit/information_reply.h"
#include "kit/log.h"
#include "kit/plugin_info_builder.h"
#include "platform/plugin_library.h"

namespace {

// The binding to the host's functions, and the information reply, which the host reads until the next 初始化.
xt::hostapi::HostApi api;
xt::kit::InformationReply reply;

// What the plugin does for each event it asked for. The kit's callbacks copy the host's record and call these with a
// view of the copy. The router hands a group message that is exactly ".hello" to its handler and routes nothing the
// bot wrote itself. The host may call from several threads at once: the router and the log are thread-safe.
class Hello final : public xt::kit::EventHandler {
 public:
  Hello() noexcept {
    router_.Exact(u".hello", [](const xt::kit::CommandCall& call) {
      call.Reply(xt::kit::Format(u"你好，{}！", call.event.senderAccount()));
      return 0;
    });
  }

  int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override { return router_.Dispatch(event); }

  int32_t OnEnable() noexcept override {
    log_.Write(u"你好已启用：群里发 .hello 试试");
    return 0;
  }

 private:
  xt::kit::CommandRouter router_{api};
  xt::kit::Log log_{api};
};

Hello hello;

// 初始化: bind the host's two texts, install the handler, and answer with who the plugin is, the host functions it
// asks to use and the events it wants. While the host is still starting up the builder's text is empty, which is the
// answer the host then wants.
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));
  xt::kit::SetEventHandler(&hello);
  xt::kit::PluginInfoBuilder info(api);
  info.SetAppName(u"你好");
  info.SetAuthor(u"你的名字");
  info.SetAppVersion(u"0.1.0");
  info.SetDescription(u"群里发 .hello，回一句问候");
  info.RequestApiPermission(u"发送群消息", u"回复 .hello");
  info.RequestApiPermission(u"输出日志", u"启用时写一行日志");
  info.SetCallbacks({xt::kit::Event::kGroupMessage, xt::kit::Event::kEnable});
  return reply.Keep(info.BuildText());
}

}  // namespace

// The one export, 初始化, as the host's system spells it: on Windows the stdcall function XtInitialise, which the
// .def file of xingtang_add_plugin exports under the code page 936 name (ENTRY names the function; XtInitialise
// unless given).
XT_PLUGIN_EXPORT(XtInitialise, Register)
