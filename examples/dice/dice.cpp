// 骰子, a dice plugin for the 青柚 host, built on the SDK alone: the host contract (contract/host_contract.h), the
// typed host API (hostapi/host_api.h), the JSON library (json/json_document.h) and the export of
// platform/plugin_library.h. A group message ".r 2d6" (or
// "。r 2d6", as a Chinese keyboard types it) rolls two six-sided dice and answers in the same group: "2d6：3 + 5 = 8".
// docs/writing-a-plugin.md walks through this file; the blocks between "example:" and "end" comments are the ones
// it shows.
#include <cstdint>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "contract/host_contract.h"
#include "hostapi/host_api.h"
#include "json/json_document.h"
#include "platform/plugin_library.h"
#include "platform/text.h"

namespace {

// example: state
// The plugin's state: its binding to the host's API and the information reply, which must stay valid until the
// next call of 初始化. The host may call 初始化 and the callbacks on several threads at once: HostApi is
// thread-safe, the reply is guarded here.
xt::hostapi::HostApi api;
std::mutex replyLock;
xt::Text reply;
// end

// example: texts
// Everything that crosses the boundary is code page 936. The plugin writes its own texts in UTF-16 and lets the
// JSON library convert them: a text stored through a W operation reads back in code page 936 through its T twin.
xt::Text Gbk(std::u16string_view text) noexcept {
  xt::json::JsonDocument scratch;
  scratch.Load();
  scratch.SetTextAtW(u"text", text);
  return scratch.GetTextAt("text");
}
// end

// ---------------------------------------------------------------------------------------------------------------------
// The dice
// ---------------------------------------------------------------------------------------------------------------------
constexpr int kMostDice = 100;
constexpr int kMostFaces = 1000;

// example: roll
// A command is ".r" or "。r", then optionally blanks and "NdM" (N dice, 1 to 100, of M faces, 2 to 1000; N may be
// left out). ".r" alone rolls one six-sided die. Anything else after the command is a usage error.
struct Roll {
  bool isCommand = false;  // the message is a dice command at all
  bool valid = false;      // and a well-formed one
  int dice = 1;
  int faces = 6;
};

// Reads a decimal number of at most four digits; false when there is none.
bool ReadNumber(std::string_view& text, int* value) {
  std::size_t n = 0;
  int number = 0;
  while (n < text.size() && n < 5 && text[n] >= '0' && text[n] <= '9') number = number * 10 + (text[n++] - '0');
  if (n == 0 || n == 5) return false;
  text.remove_prefix(n);
  *value = number;
  return true;
}

Roll ParseRoll(std::string_view message) {
  static const xt::Text fullStop = Gbk(u"。r");  // converted once, on first use (thread-safe)
  Roll roll;
  if (message.starts_with(".r")) {
    message.remove_prefix(2);
  } else if (message.starts_with(fullStop.view())) {
    message.remove_prefix(fullStop.size());
  } else {
    return roll;
  }
  if (!message.empty() && message.front() != ' ') return roll;  // ".rank" is not a command
  roll.isCommand = true;
  while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  if (message.empty()) {
    roll.valid = true;
    return roll;
  }
  auto isD = [&message] { return !message.empty() && (message.front() == 'd' || message.front() == 'D'); };
  if (!isD() && !ReadNumber(message, &roll.dice)) return roll;
  if (!isD()) return roll;
  message.remove_prefix(1);
  if (!ReadNumber(message, &roll.faces)) return roll;
  while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  roll.valid = message.empty() && roll.dice >= 1 && roll.dice <= kMostDice && roll.faces >= 2 &&
               roll.faces <= kMostFaces;
  return roll;
}
// end

// example: answer
// The answer in code page 936: "2d6：3 + 5 = 8", "1d20：17", or the usage line. One generator for the plugin,
// seeded once from the system's entropy (or the clock, where the system has none) and guarded by a lock.
std::string RollText(const Roll& roll) {
  static std::mutex generatorLock;
  static std::mt19937 generator = [] {
    try {
      return std::mt19937(std::random_device()());
    } catch (...) {
      return std::mt19937(static_cast<std::uint32_t>(std::time(nullptr)));
    }
  }();
  static const xt::Text colon = Gbk(u"：");
  std::string text = std::to_string(roll.dice) + "d" + std::to_string(roll.faces) + std::string(colon.view());
  std::uniform_int_distribution<int> face(1, roll.faces);
  int sum = 0;
  std::lock_guard<std::mutex> hold(generatorLock);
  for (int k = 0; k < roll.dice; ++k) {
    int value = face(generator);
    sum += value;
    text += (k == 0 ? "" : " + ") + std::to_string(value);
  }
  if (roll.dice > 1) text += " = " + std::to_string(sum);
  return text;
}

std::string AnswerText(const Roll& roll) {
  static const xt::Text usage = Gbk(u"用法：.r NdM，掷 N 个（1 到 100）M 面（2 到 1000）的骰子，例如 .r 2d6");
  return roll.valid ? RollText(roll) : std::string(usage.view());
}
// end

// ---------------------------------------------------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------------------------------------------------
// example: callbacks
// The host calls these through the addresses in the information reply, with its calling convention. A record
// belongs to the host and lives for the call only: the plugin copies what it reads and never writes it. Messages
// from the bot's own account are not answered, so that two dice bots in a group do not talk to each other forever.
int32_t XT_HOST_CALL OnGroupMessage(const XtGroupMessageEvent* record) noexcept {
  if (record == nullptr) return 0;
  const XtGroupMessageEvent event = *record;
  if (event.senderAccount == event.botAccount) return 0;
  const std::string message = event.messageContent != nullptr ? event.messageContent : "";
  Roll roll = ParseRoll(message);
  if (roll.isCommand) api.SendGroupMessage(event.botAccount, event.groupNumber, AnswerText(roll));
  return 0;
}

int32_t XT_HOST_CALL OnEnable() noexcept {
  api.OutputLog(Gbk(u"骰子已启用：群里发 .r 2d6 试试"));
  return 0;
}
// end

// example: information
// The information reply: who the plugin is, the host functions it asks to use, and where its callbacks are.
// Callback addresses are JSON integers: on i686 the 32-bit address as a signed number, on x86_64 the full width,
// which is what a conversion to intptr_t gives on each.
template <class Function>
int64_t AddressValue(Function* callback) noexcept {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(callback));
}

void RequestPermission(xt::json::JsonDocument& info, std::u16string_view apiName, std::u16string_view why) noexcept {
  // Host API names hold no ".", "[" or "\", which a step of a path would need escaped.
  std::u16string path = u"data.needapilist." + std::u16string(apiName) + u".";
  info.SetTextAtW(path + u"state", u"1");  // asked for
  info.SetTextAtW(path + u"safe", u"1");   // not one of the host's sensitive functions
  info.SetTextAtW(path + u"desc", why);    // shown to the user who grants it
}

xt::Text BuildInformation() noexcept {
  xt::json::JsonDocument info;
  info.Load();
  info.SetTextAtW(u"sdkv", u"3.6.4");
  info.SetTextAtW(u"appname", u"骰子");
  info.SetTextAtW(u"author", u"星糖示例");
  info.SetTextAtW(u"appv", u"1.0.0");
  info.SetTextAtW(u"describe", u"群里发 .r 2d6，回复两个六面骰子的点数");
  RequestPermission(info, u"发送群消息", u"回复掷骰结果");
  RequestPermission(info, u"输出日志", u"启用时写一行日志");
  info.SetInt64At(XtKeyGroupMessage, AddressValue(&OnGroupMessage));  // the contract's keys: "groupmsaddres"
  info.SetInt64At(XtKeyEnable, AddressValue(&OnEnable));               // and "useproaddres"
  return info.ToText();  // compact JSON in code page 936
}
// end

// example: register
// 初始化: bind the key and the API description, then answer. While the host says it is still starting up (Init
// asks it through "框架正在初始化"), the answer must be the empty text.
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  api.Init(pluginKey != nullptr ? pluginKey : "", apiDescription != nullptr ? apiDescription : "");
  xt::Text next = api.HostInitialising() ? xt::Text() : BuildInformation();
  std::lock_guard<std::mutex> hold(replyLock);
  reply = std::move(next);  // the previous reply is freed; the host reads only the latest
  return reply.c_str();
}
// end

}  // namespace

// example: export
// The one export, 初始化: on Windows its name is spelled in code page 936, undecorated, and bound to the stdcall
// function DiceInitialise by the .def file xt_add_host_plugin (cmake/XtHostPlugin.cmake) writes; on Linux the symbol
// carries the UTF-8 spelling. XT_PLUGIN_EXPORT makes the right one for the system.
XT_PLUGIN_EXPORT(DiceInitialise, Register)
// end
