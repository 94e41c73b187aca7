// 骰子, a dice plugin for the 青柚 host, built on the plugin kit (kit/) and the typed host API (hostapi/host_api.h). A
// group message ".r 2d6" (or "。r 2d6", as a Chinese keyboard types it) rolls two six-sided dice and answers in the
// same group: "2d6：3 + 5 = 8". docs/writing-a-plugin.md walks through this file; the blocks between "example:" and
// "end" comments are the ones it shows.
#include <cstdint>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "hostapi/host_api.h"
#include "kit/callbacks.h"
#include "kit/command_router.h"
#include "kit/format.h"
#include "kit/information_reply.h"
#include "kit/log.h"
#include "kit/plugin_info_builder.h"
#include "platform/plugin_library.h"
#include "platform/text.h"

namespace {

// example: state
// The plugin's state: its binding to the host's API and the information reply, which must stay valid until the
// next call of 初始化. Both are thread-safe, as everything must be that the host's threads reach.
xt::hostapi::HostApi api;
xt::kit::InformationReply reply;
// end

// ---------------------------------------------------------------------------------------------------------------------
// The dice
// ---------------------------------------------------------------------------------------------------------------------
constexpr int kMostDice = 100;
constexpr int kMostFaces = 1000;

// example: roll
// What follows the command: nothing (one six-sided die) or "NdM" (N dice, 1 to 100, of M faces, 2 to 1000; N may be
// left out). Anything else is a usage error. The router has removed the blanks around it.
struct Roll {
  bool valid = false;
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

Roll ParseRoll(std::string_view arguments) {
  Roll roll;
  if (arguments.empty()) {
    roll.valid = true;
    return roll;
  }
  auto isD = [&arguments] { return !arguments.empty() && (arguments.front() == 'd' || arguments.front() == 'D'); };
  if (!isD() && !ReadNumber(arguments, &roll.dice)) return roll;
  if (!isD()) return roll;
  arguments.remove_prefix(1);
  if (!ReadNumber(arguments, &roll.faces)) return roll;
  roll.valid = arguments.empty() && roll.dice >= 1 && roll.dice <= kMostDice && roll.faces >= 2 &&
               roll.faces <= kMostFaces;
  return roll;
}
// end

// example: answer
// The answer: "2d6：3 + 5 = 8" or "1d20：17". One generator for the plugin, seeded once from the system's entropy (or
// the clock, where the system has none) and guarded by a lock.
xt::Text RollText(const Roll& roll) {
  static std::mutex generatorLock;
  static std::mt19937 generator = [] {
    try {
      return std::mt19937(std::random_device()());
    } catch (...) {
      return std::mt19937(static_cast<std::uint32_t>(std::time(nullptr)));
    }
  }();
  std::uniform_int_distribution<int> face(1, roll.faces);
  std::string faces;
  int sum = 0;
  {
    std::lock_guard<std::mutex> hold(generatorLock);
    for (int k = 0; k < roll.dice; ++k) {
      int value = face(generator);
      sum += value;
      faces += (k == 0 ? "" : " + ") + std::to_string(value);
    }
  }
  if (roll.dice == 1) return xt::kit::Format(u"{}d{}：{}", roll.dice, roll.faces, faces);
  return xt::kit::Format(u"{}d{}：{} = {}", roll.dice, roll.faces, faces, sum);
}
// end

// ---------------------------------------------------------------------------------------------------------------------
// The plugin
// ---------------------------------------------------------------------------------------------------------------------
// example: handler
// What the plugin does for each event. The kit's callbacks copy the host's record and call these with a view of the
// copy; the router hands ".r" and "。r" (followed by a blank or nothing, so ".rank" is no command) to the roll, and
// routes no message from the bot's own account, so that two dice bots in a group do not talk to each other forever.
// The host may call from several threads at once: the router and the log are thread-safe.
class Dice final : public xt::kit::EventHandler {
 public:
  Dice() noexcept {
    router_.Prefix({u".r", u"。r"}, [](const xt::kit::CommandCall& call) {
      Roll roll = ParseRoll(call.arguments);
      if (roll.valid) {
        call.Reply(RollText(roll));
      } else {
        call.Reply(u"用法：.r NdM，掷 N 个（1 到 100）M 面（2 到 1000）的骰子，例如 .r 2d6");
      }
      return 0;
    });
  }

  int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override { return router_.Dispatch(event); }

  int32_t OnEnable() noexcept override {
    log_.Write(u"骰子已启用：群里发 .r 2d6 试试");
    return 0;
  }

 private:
  xt::kit::CommandRouter router_{api};
  xt::kit::Log log_{api};
};

Dice dice;
// end

// example: register
// 初始化: bind the two texts, install the handler, and answer with who the plugin is, the host functions it asks to
// use and the events it wants. While the host says it is still starting up (Init asks it through "框架正在初始化"),
// the builder's text is empty, which is the answer the host then wants.
const char* Register(const char* apiDescription, const char* pluginKey) noexcept {
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));
  xt::kit::SetEventHandler(&dice);
  xt::kit::PluginInfoBuilder info(api);
  info.SetAppName(u"骰子");
  info.SetAuthor(u"星糖示例");
  info.SetAppVersion(u"1.0.0");
  info.SetDescription(u"群里发 .r 2d6，回复两个六面骰子的点数");
  info.RequestApiPermission(u"发送群消息", u"回复掷骰结果");
  info.RequestApiPermission(u"输出日志", u"启用时写一行日志");
  info.SetCallbacks({xt::kit::Event::kGroupMessage, xt::kit::Event::kEnable});
  return reply.Keep(info.BuildText());
}
// end

}  // namespace

// example: export
// The one export, 初始化: on Windows its name is spelled in code page 936, undecorated, and bound to the stdcall
// function DiceInitialise by the .def file that xingtang_add_plugin (cmake/XingtangPlugin.cmake) writes; on Linux the
// symbol carries the UTF-8 spelling. XT_PLUGIN_EXPORT makes the right one for the system.
XT_PLUGIN_EXPORT(DiceInitialise, Register)
// end
