// CommandRouter: group messages to the handler of the command they hold.
//
//   xt::kit::CommandRouter router(api);
//   router.Exact(u"星糖", [](const xt::kit::CommandCall& call) { ...; return 0; });
//   router.Prefix({u".r", u"。r"}, [](const xt::kit::CommandCall& call) {
//     call.Reply(xt::kit::Format(u"你掷了 {}", call.arguments));
//     return 0;
//   });
//   router.Before([](const xt::kit::CommandCall& call) { return !IsBlocked(call.event.senderAccount()); });
//   ...
//   int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override { return router.Dispatch(event); }
//
// Commands. A command has one or more words (UTF-16, converted once, or code page 936; see TextIn) and a handler:
//   - Exact: the message is the word, byte for byte (no trimming, no case folding);
//   - Prefix: the message starts with the word, and the word is followed by the end of the message or a blank (an
//     ASCII space or a full-width space, A1 A1), so that ".r" takes ".r 2d6" and ".r" but not ".rank". The text after
//     the word, without the blanks at both ends, is the call's `arguments`. With PrefixOptions{.blankRequired =
//     false} any text may follow ("天气北京" as well as "天气 北京").
// The first command registered that matches handles the message; a message no command matches gets no handler and
// the result 0. An empty word matches nothing and is refused.
//
// Own messages. Unless the router is made with ignoreOwnMessages false, a message whose sender is the bot account
// that received it, or the record's compareAccount, is not routed at all (no hook runs): a bot that answered itself
// could talk to itself, or to another bot, forever.
//
// Hooks. Before-hooks run, in the order added, before the handler of every matched command; one that returns false
// stops the call (the remaining hooks and the handler do not run): to ignore a blocked sender, or a group the bot
// does not serve. After-hooks run, in the order added, after every matched command, whether its handler ran, was
// stopped or failed, with the outcome: to log.
//
// Results. A handler returns the value the callback returns to the host (the contract gives no value a meaning;
// return 0). A stopped call returns 0. A handler or before-hook that throws is caught here (nothing may cross the
// boundary): the call counts as failed, returns 0, and the after-hooks see `failed`. An after-hook that throws is
// caught too; the other after-hooks still run and the result stays.
//
// Threads: register commands and hooks first (in the plugin's construction or in 初始化, before the host can call);
// from then on Dispatch may run on any thread, concurrently with itself, and handlers must be thread-safe. Registering
// while a Dispatch runs is not allowed. The HostApi must outlive the router.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "hostapi/host_api.h"
#include "kit/events.h"
#include "kit/text.h"
#include "platform/text.h"

namespace xt::kit {

// What a handler receives: the message, the command that matched it and what followed the command.
struct CommandCall {
  const GroupMessage& event;   // the view of the message (kit/events.h), valid for the call
  std::string_view word;       // the word that matched, code page 936
  std::string_view arguments;  // Prefix: the text after the word, blanks at both ends removed; Exact: empty
  hostapi::HostApi& api;

  // Sends `message` to the group the message came from, as the bot that received it ("发送群消息"); the host's
  // receipt, which may be empty. A plugin that replies asks for the permission of "发送群消息".
  Text Reply(TextIn message) const noexcept;
};

// How a matched command's call ended, as the after-hooks see it.
struct CommandOutcome {
  bool handled = false;  // the handler ran (to its end or until it threw)
  bool stopped = false;  // a before-hook returned false
  bool failed = false;   // the handler or a hook threw
  int32_t result = 0;    // what the callback returns to the host
};

struct PrefixOptions {
  bool blankRequired = true;  // the word must be followed by a blank or the end of the message
};

class CommandRouter {
 public:
  using Handler = std::function<int32_t(const CommandCall& call)>;
  using BeforeHook = std::function<bool(const CommandCall& call)>;
  using AfterHook = std::function<void(const CommandCall& call, const CommandOutcome& outcome)>;

  struct Options {
    bool ignoreOwnMessages = true;  // messages from botAccount or compareAccount are not routed
  };

  explicit CommandRouter(hostapi::HostApi& api) noexcept : CommandRouter(api, Options{}) {}
  CommandRouter(hostapi::HostApi& api, Options options) noexcept : api_(api), options_(options) {}
  CommandRouter(const CommandRouter&) = delete;
  CommandRouter& operator=(const CommandRouter&) = delete;

  // ---------------------------------------------------------------------------------------------------------------
  // Registration (before the first Dispatch). False, and nothing added, when a word is empty or could not be
  // converted, the handler is empty, or memory runs out.
  // ---------------------------------------------------------------------------------------------------------------
  bool Exact(TextIn word, Handler handler) noexcept;
  bool Exact(std::initializer_list<TextIn> words, Handler handler) noexcept;
  bool Prefix(TextIn word, Handler handler, PrefixOptions options = {}) noexcept;
  bool Prefix(std::initializer_list<TextIn> words, Handler handler, PrefixOptions options = {}) noexcept;
  bool Before(BeforeHook hook) noexcept;
  bool After(AfterHook hook) noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // Routing
  // ---------------------------------------------------------------------------------------------------------------
  // Routes one message: the matched command's handler (after its hooks), or nothing. Returns what the callback
  // returns to the host. Thread-safe once registration is over.
  int32_t Dispatch(const GroupMessage& event) const noexcept;

 private:
  struct Command {
    std::vector<Text> words;
    bool prefix = false;
    bool blankRequired = true;
    Handler handler;
  };

  bool Add(std::initializer_list<TextIn> words, Handler handler, bool prefix, bool blankRequired) noexcept;
  // The word of `command` that `message` starts with, and the rest; false when none matches.
  static bool Match(const Command& command, std::string_view message, std::string_view* word,
                    std::string_view* arguments) noexcept;
  CommandOutcome Run(const Command& command, const CommandCall& call) const noexcept;

  hostapi::HostApi& api_;
  Options options_;
  std::vector<Command> commands_;
  std::vector<BeforeHook> before_;
  std::vector<AfterHook> after_;
};

}  // namespace xt::kit
