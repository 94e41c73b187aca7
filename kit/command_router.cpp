/*
 * Routes a group message to the first registered command with a matching word. Registration stores
 * copied words, handlers and hooks in vectors; Dispatch walks the commands in order, Match cuts
 * the message into word and arguments, and Run calls the hooks and the handler and catches what
 * they throw. Dispatch takes no lock and only reads the vectors, so registration must be over
 * before the first message arrives.
 */
#include "kit/command_router.h"

#include <new>
#include <utility>

namespace xt::kit {

Text CommandCall::Reply(TextIn message) const noexcept {
  Text text = message.Copy();  // the host takes a zero-terminated text
  // An empty copy of a non-empty message means the copy failed, so nothing is sent; a message that
  // was empty to begin with still goes to the host.
  if (text.empty() && !message.empty()) return Text();
  return api.SendGroupMessage(event.botAccount(), event.groupNumber(), text);
}

bool CommandRouter::Add(std::initializer_list<TextIn> words, Handler handler, bool prefix,
                        bool blankRequired) noexcept {
  if (!handler || words.size() == 0) return false;
  try {
    // Built aside and moved in last, so a refused word or a failed allocation leaves commands_ as
    // it was.
    Command command;
    command.prefix = prefix;
    command.blankRequired = blankRequired;
    for (const TextIn& word : words) {
      if (word.failed() || word.empty()) return false;
      Text copy = word.Copy();
      if (copy.empty()) return false;  // memory ran out
      command.words.push_back(std::move(copy));
    }
    command.handler = std::move(handler);
    commands_.push_back(std::move(command));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CommandRouter::Exact(TextIn word, Handler handler) noexcept {
  return Add({word}, std::move(handler), false, false);
}

bool CommandRouter::Exact(std::initializer_list<TextIn> words, Handler handler) noexcept {
  return Add(words, std::move(handler), false, false);
}

bool CommandRouter::Prefix(TextIn word, Handler handler, PrefixOptions options) noexcept {
  return Add({word}, std::move(handler), true, options.blankRequired);
}

bool CommandRouter::Prefix(std::initializer_list<TextIn> words, Handler handler, PrefixOptions options) noexcept {
  return Add(words, std::move(handler), true, options.blankRequired);
}

bool CommandRouter::Before(BeforeHook hook) noexcept {
  if (!hook) return false;
  try {
    before_.push_back(std::move(hook));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CommandRouter::After(AfterHook hook) noexcept {
  if (!hook) return false;
  try {
    after_.push_back(std::move(hook));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CommandRouter::Match(const Command& command, std::string_view message, std::string_view* word,
                          std::string_view* arguments) noexcept {
  // Words are tried in the order given and the first fit wins: with {".r", ".rd"} and no blank
  // required, ".rd 5" yields the word ".r" and the arguments "d 5".
  for (const Text& candidate : command.words) {
    std::string_view w = candidate.view();
    if (!command.prefix) {
      if (message != w) continue;
      *word = message;
      *arguments = {};
      return true;
    }
    if (!message.starts_with(w)) continue;
    std::string_view rest = message.substr(w.size());
    if (command.blankRequired && !rest.empty() && BlankAt(rest) == 0) continue;
    *word = message.substr(0, w.size());
    *arguments = TrimBlanks(rest);
    return true;
  }
  return false;
}

CommandOutcome CommandRouter::Run(const Command& command, const CommandCall& call) const noexcept {
  CommandOutcome outcome;
  try {
    for (const BeforeHook& hook : before_) {
      if (!hook(call)) {
        outcome.stopped = true;
        break;
      }
    }
    if (!outcome.stopped) {
      // Set before the call, so a handler that throws still counts as handled, while a throwing
      // before-hook leaves this false.
      outcome.handled = true;
      outcome.result = command.handler(call);
    }
  } catch (...) {
    // Nothing may be thrown into the host: the call failed, and the host gets 0.
    outcome.failed = true;
    outcome.result = 0;
  }
  // Each after-hook has its own try, so one that throws does not keep the rest from running; those
  // after it see `failed` set.
  for (const AfterHook& hook : after_) {
    try {
      hook(call, outcome);
    } catch (...) {
      outcome.failed = true;
    }
  }
  return outcome;
}

int32_t CommandRouter::Dispatch(const GroupMessage& event) const noexcept {
  if (options_.ignoreOwnMessages &&
      (event.senderAccount() == event.botAccount() || event.senderAccount() == event.compareAccount())) {
    return 0;
  }
  std::string_view message = event.messageContent();
  for (const Command& command : commands_) {
    std::string_view word;
    std::string_view arguments;
    if (!Match(command, message, &word, &arguments)) continue;
    CommandCall call{event, word, arguments, api_};
    // A match ends the search even when a before-hook stops the call; later commands are not
    // tried.
    return Run(command, call).result;
  }
  return 0;
}

}  // namespace xt::kit
