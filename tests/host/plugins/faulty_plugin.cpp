// The plugins `xingtang-host check` is tested on: one well-behaved plugin, written against contract/host_contract.h
// only (plus the platform's code page 936 codec and export macro), and that plugin with one fault each, as plugin
// authors make them.
// tests/host/plugins/CMakeLists.txt builds it once per variant, XT_FAULT_<VARIANT> naming the fault:
//
//   (none)       well-behaved: asks for 输出日志 and 发送群消息, logs on enable, answers 你好 in a group with 收到
//   CONVENTION   its group message callback breaks the calling convention: on i686 it is cdecl (it leaves its
//                argument on the stack); on x86_64, where every function has the one convention, it is written in
//                assembly and does not preserve rbx, which the convention has a callee keep
//   UNASKED      sends group messages without asking permission for 发送群消息
//   UTF8         its name in the reply and its answers are UTF-8, not code page 936
//   CRASH        its group message callback reads the message text without a look whether it is null
//   BADINFO      its reply lacks "appv", gives the group message callback as a String and asks with "state" "2"
//   OUTSIDE      two callback addresses are no functions of the plugin's: one in its data, one a host function's
//   WRITES       its private message callback writes into the host's record
//   STACK        its settings callback needs more stack than the host's 1 MiB
//   HANG         its framework event callback never returns for a negative event code
//   NOASK        初始化 never asks 框架正在初始化
//   NULLTEXT     passes a null pointer for the message text when the message is empty
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "contract/host_contract.h"
#include "platform/plugin_library.h"
#include "tests/host/plugins/host_description.h"

namespace {

using xt::test_plugin::gDescription;
using xt::test_plugin::Gbk;
using xt::test_plugin::Lookup;

// The plugin's own texts: code page 936, or (the fault) the UTF-8 of the source.
#if defined(XT_FAULT_UTF8)
std::string Own(std::string_view utf8, std::u16string_view) { return std::string(utf8); }
#else
std::string Own(std::string_view, std::u16string_view wide) { return Gbk(wide); }
#endif

std::string gKey;
std::string gReply;

using LogFunction = const char*(XT_HOST_CALL*)(const char*, const char*, int32_t, int32_t);
using InitialisingFunction = int32_t(XT_HOST_CALL*)(const char*);
using SendGroupFunction = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int32_t);

void Log(const std::string& text) {
  if (auto log = reinterpret_cast<LogFunction>(Lookup(u"输出日志"))) log(gKey.c_str(), text.c_str(), 0x8000, 0xFFFFFF);
}

[[maybe_unused]] int32_t HandleGroupMessage(const XtGroupMessageEvent* event) {
#if defined(XT_FAULT_CRASH)
  std::string text(event->messageContent, std::strlen(event->messageContent));
#else
  std::string text = event->messageContent ? event->messageContent : "";
#endif
  auto send = reinterpret_cast<SendGroupFunction>(Lookup(u"发送群消息"));
  if (send == nullptr) return 0;
  if (text == Gbk(u"你好")) send(gKey.c_str(), event->botAccount, event->groupNumber, Own("收到", u"收到").c_str(), 0);
#if defined(XT_FAULT_NULLTEXT)
  if (text.empty()) send(gKey.c_str(), event->botAccount, event->groupNumber, nullptr, 0);
#endif
  return 0;
}

#if defined(XT_FAULT_CONVENTION) && defined(__i386__)
// Without XT_HOST_CALL: cdecl, which leaves its argument on the stack.
int32_t OnGroupMessage(const XtGroupMessageEvent* event) { return HandleGroupMessage(event); }
#elif defined(XT_FAULT_CONVENTION)
// A callback in assembly that uses rbx as scratch and forgets to restore it.
extern "C" int32_t XtFaultyGroupMessage(const XtGroupMessageEvent* event) __asm__("xt_faulty_group_message");
__asm__(
    ".text\n"
    ".type xt_faulty_group_message, @function\n"
    "xt_faulty_group_message:\n"
    "  xorl %ebx, %ebx\n"
    "  xorl %eax, %eax\n"
    "  ret\n"
    ".size xt_faulty_group_message, .-xt_faulty_group_message\n");
#else
int32_t XT_HOST_CALL OnGroupMessage(const XtGroupMessageEvent* event) { return HandleGroupMessage(event); }
#endif

int32_t XT_HOST_CALL OnPrivateMessage(const XtPrivateMessageEvent* event) {
#if defined(XT_FAULT_WRITES)
  // "Normalises" the host's record in place instead of copying it.
  auto* record = const_cast<XtPrivateMessageEvent*>(event);
  record->typeCode = 0;
#endif
  return event->typeCode == 166 ? 1 : 0;
}

#if defined(XT_FAULT_STACK)
// A settings page drawn into buffers on the stack, 64 of 24 KiB: 1.5 MiB. Each buffer is written from its top down,
// as a stack grows, so that the overflow meets the stack's guard area.
int32_t DrawSettings(int depth) {
  volatile char buffer[24 * 1024];
  for (std::size_t k = sizeof buffer; k > 0; k -= 512) buffer[k - 1] = static_cast<char>(depth);
  return depth == 0 ? buffer[0] : DrawSettings(depth - 1) + buffer[100];
}
#endif

[[maybe_unused]] int32_t XT_HOST_CALL OnSettings() {
#if defined(XT_FAULT_STACK)
  return DrawSettings(64) == 7 ? 1 : 0;
#else
  return 0;
#endif
}

[[maybe_unused]] int32_t XT_HOST_CALL OnFrameworkEvent(const XtFrameworkEvent* event) {
#if defined(XT_FAULT_HANG)
  // Waits for a "ready" that no event with a negative code ever brings.
  while (event->eventType < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
#endif
  return event->eventType == 1 ? 1 : 0;
}

int32_t XT_HOST_CALL OnEnable() {
  Log(Own("已启用", u"已启用"));
  return 0;
}

int32_t XT_HOST_CALL OnDisable() { return 0; }

std::string Address(const void* address) {
#if XT_RECORDS_I686
  return std::to_string(static_cast<int64_t>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(address))));
#else
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
#endif
}

// What the OUTSIDE variant gives as two of its callbacks: a table of its own data, and a host function's address.
[[maybe_unused]] unsigned char gEventTable[64] = {1, 2, 3};

std::string Permission(std::u16string_view api, const char* state, const std::string& description) {
  return "\"" + Gbk(api) + "\":{\"state\":\"" + state + "\",\"safe\":\"1\",\"desc\":\"" + description + "\"}";
}

std::string BuildReply() {
  std::string reply = "{\"sdkv\":\"3.6.4\",\"appname\":\"" + Own("有错的插件", u"有错的插件") + "\",\"author\":\"" +
                      Gbk(u"星糖测试") + "\",\"describe\":\"a plugin for testing xingtang-host check\"";
#if !defined(XT_FAULT_BADINFO)
  reply += ",\"appv\":\"1.0.0\"";
#endif
  reply += ",\"data\":{\"needapilist\":{" + Permission(u"输出日志", "1", Gbk(u"日志"));
#if defined(XT_FAULT_BADINFO)
  reply += "," + Permission(u"发送群消息", "2", Gbk(u"回复"));
#elif !defined(XT_FAULT_UNASKED)
  reply += "," + Permission(u"发送群消息", "1", Gbk(u"回复"));
#endif
  reply += "}}";
#if defined(XT_FAULT_BADINFO)
  reply += ",\"groupmsaddres\":\"" + Address(reinterpret_cast<const void*>(&OnGroupMessage)) + "\"";
#elif defined(XT_FAULT_CONVENTION) && !defined(__i386__)
  reply += ",\"groupmsaddres\":" + Address(reinterpret_cast<const void*>(&XtFaultyGroupMessage));
#else
  reply += ",\"groupmsaddres\":" + Address(reinterpret_cast<const void*>(&OnGroupMessage));
#endif
  reply += ",\"friendmsaddres\":" + Address(reinterpret_cast<const void*>(&OnPrivateMessage));
#if defined(XT_FAULT_OUTSIDE)
  reply += ",\"eventmsaddres\":" + Address(gEventTable);
  reply += ",\"setproaddres\":" + Address(reinterpret_cast<const void*>(Lookup(u"取框架QQ")));
#else
  reply += ",\"eventmsaddres\":" + Address(reinterpret_cast<const void*>(&OnFrameworkEvent));
  reply += ",\"setproaddres\":" + Address(reinterpret_cast<const void*>(&OnSettings));
#endif
  reply += ",\"useproaddres\":" + Address(reinterpret_cast<const void*>(&OnEnable));
  reply += ",\"banproaddres\":" + Address(reinterpret_cast<const void*>(&OnDisable)) + "}";
  return reply;
}

const char* Initialise(const char* apiDescription, const char* pluginKey) {
  gDescription = apiDescription ? apiDescription : "";
  gKey = pluginKey ? pluginKey : "";
#if !defined(XT_FAULT_NOASK)
  if (auto initialising = reinterpret_cast<InitialisingFunction>(Lookup(u"框架正在初始化"))) {
    if (initialising(gKey.c_str()) != 0) {
      gReply.clear();
      return gReply.c_str();
    }
  }
#endif
  gReply = BuildReply();
  return gReply.c_str();
}

}  // namespace

XT_PLUGIN_EXPORT(XtFaultyInitialise, Initialise)
