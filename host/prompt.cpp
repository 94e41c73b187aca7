/*
 * Turns one typed line into one PromptRequest. A line that does not start with "/" becomes a group
 * message at once; the others are split by Words and matched against kCommands, whose functions
 * fill the request or change the sender and group that the Prompt keeps for later lines. Nothing
 * is delivered here: the caller carries out what the request asks for.
 */
#include "host/prompt.h"

#include <cstdlib>
#include <string_view>

#include "host/text_convert.h"

namespace xt::host {

namespace {

// The words of a line, split at blanks, and the rest of the line from a word on.
class Words {
 public:
  // Keeps a reference, so the line must outlive the Words.
  explicit Words(const std::string& line) : line_(line) {}

  std::string At(std::size_t index) const {
    std::size_t at = Start(index);
    if (at == std::string::npos) return {};
    std::size_t end = line_.find(' ', at);
    return line_.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  std::string From(std::size_t index) const {
    std::size_t at = Start(index);
    return at == std::string::npos ? std::string() : line_.substr(at);
  }
  // The word at `index` as a decimal integer.
  bool Number(std::size_t index, int64_t* out) const {
    std::string text = At(index);
    if (text.empty()) return false;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12a" is refused here. *out is then
    // left as it was, and "/from 12a" does not change the sender.
    if (*end != '\0') return false;
    *out = value;
    return true;
  }

 private:
  // Offset of the word `index`, or npos when the line has fewer words. A run of blanks counts as
  // one: in "/from  42" the blank is found at 5 and word 1 starts at 7.
  std::size_t Start(std::size_t index) const {
    std::size_t at = line_.find_first_not_of(' ');
    for (std::size_t k = 0; k < index && at != std::string::npos; ++k) {
      at = line_.find(' ', at);
      if (at != std::string::npos) at = line_.find_first_not_of(' ', at);
    }
    return at;
  }
  const std::string& line_;
};

}  // namespace

struct Prompt::Command {
  std::string_view names;  // "/quit" or "/quit /exit": the first is the one /help shows
  std::string_view usage;  // what /help shows after the names
  // Fills the request; false when the line does not fit the command.
  bool (*run)(Prompt& prompt, const Words& words, PromptRequest& request);
};

namespace {

bool Plain(EventKind kind, PromptRequest& request) {
  request.kind = PromptRequest::Kind::Deliver;
  request.event.kind = kind;
  return true;
}

// The rest of the line from word `index` on, put into every Text field of the record (the contract names none of a
// private message's or framework event's texts, so a plugin finds it whichever it reads).
void PutText(const Words& words, std::size_t index, PromptRequest& request) {
  std::string text = words.From(index);
  if (text.empty()) return;
  // A character without a code page 936 form costs a warning, not the event.
  bool lossless = true;
  SetEveryText(request.event, Utf8ToCp936(text, &lossless));
  if (!lossless) request.warnings.push_back("a character of the text has no code page 936 form and became \"?\"");
}

}  // namespace

// A static member, so that the lambdas may reach the prompt's private sender_ and group_; they
// capture nothing and so convert to the plain function pointer in Command. /help prints in table
// order, and commands with an empty usage have to stand before /answer to appear in the line they
// share.
const Prompt::Command Prompt::kCommands[] = {
    {"/from", "<account>      the sender of the next messages (now {sender})",
     [](Prompt& prompt, const Words& words, PromptRequest&) { return words.Number(1, &prompt.sender_); }},
    {"/group", "<number>      the group of the next messages (now {group})",
     [](Prompt& prompt, const Words& words, PromptRequest&) { return words.Number(1, &prompt.group_); }},
    {"/private", "<type> [<subtype>] [<text>]  a private message from the sender to the bot, the text in every "
                 "Text field of its record",
     [](Prompt& prompt, const Words& words, PromptRequest& request) {
       int64_t type = 0;
       if (!words.Number(1, &type)) return false;
       request.kind = PromptRequest::Kind::Deliver;
       request.event.kind = EventKind::PrivateMessage;
       request.event.privateMessage.firstAccount = prompt.sender_;
       request.event.privateMessage.secondAccount = prompt.botAccount_;
       request.event.privateMessage.typeCode = static_cast<int32_t>(type);
       int64_t subtype = 0;
       // The subtype is optional and recognised by being a number: "/private 1 7 hi" has subtype 7
       // and the text "hi", while "/private 1 hi" has no subtype and its text starts at word 2. A
       // text that begins with a number therefore needs a subtype before it.
       bool hasSubtype = words.Number(2, &subtype);
       if (hasSubtype) request.event.privateMessage.subtypeCode = static_cast<int32_t>(subtype);
       PutText(words, hasSubtype ? 3 : 2, request);
       return true;
     }},
    {"/event", "<type> [<text>]  a framework event, the text in every Text field of its record",
     [](Prompt&, const Words& words, PromptRequest& request) {
       int64_t type = 0;
       if (!words.Number(1, &type)) return false;
       request.kind = PromptRequest::Kind::Deliver;
       request.event.kind = EventKind::FrameworkEvent;
       request.event.frameworkEvent.eventType = static_cast<int32_t>(type);
       PutText(words, 2, request);
       return true;
     }},
    {"/enable", "", [](Prompt&, const Words&, PromptRequest& request) { return Plain(EventKind::Enable, request); }},
    {"/settings", "", [](Prompt&, const Words&, PromptRequest& request) { return Plain(EventKind::Settings, request); }},
    {"/disable", "", [](Prompt&, const Words&, PromptRequest& request) { return Plain(EventKind::Disable, request); }},
    {"/answer", "<API name> <answer as JSON>   e.g. /answer 上传群图片 {\"result\": \"[pic,hash=1]\"}",
     [](Prompt&, const Words& words, PromptRequest& request) {
       // The name is a single word, and the JSON is the rest of the line with its blanks kept.
       // Whether it parses is not checked here.
       if (words.At(1).empty() || words.From(2).empty()) return false;
       request.kind = PromptRequest::Kind::SetAnswer;
       request.apiName = words.At(1);
       request.answerJson = words.From(2);
       return true;
     }},
    {"/quit /exit", "",
     [](Prompt&, const Words&, PromptRequest& request) {
       request.kind = PromptRequest::Kind::Quit;
       return true;
     }},
};

PromptRequest Prompt::Read(const std::string& line) {
  PromptRequest request;
  if (line.empty()) return request;
  // Only the very first character counts: a blank before the "/" makes the line a message.
  if (line[0] != '/') {
    bool lossless = true;
    std::string text = Utf8ToCp936(line, &lossless);
    if (!lossless) request.warnings.push_back("a character of the message has no code page 936 form and became \"?\"");
    request.kind = PromptRequest::Kind::Deliver;
    request.event = MakeGroupMessage(sender_, botAccount_, group_, text);
    return request;
  }
  Words words(line);
  std::string name = words.At(0);
  if (name == "/help") {
    request.output.push_back("  <text>               a group message from the current sender in the current group");
    std::string plain;
    for (const Command& command : kCommands) {
      std::string_view names = command.names.substr(0, command.names.find(' '));
      if (command.usage.empty()) {
        // Commands without arguments share one line: "/enable, /settings, /disable", then "/quit".
        if (names == "/quit") continue;
        plain += (plain.empty() ? "" : ", ") + std::string(names);
        continue;
      }
      std::string text = "  " + std::string(names) + " " + std::string(command.usage);
      // Shows the present values: on a new prompt "(now {sender})" becomes "(now 20001)".
      for (auto [hole, value] : {std::pair{"{sender}", sender_}, std::pair{"{group}", group_}}) {
        std::size_t at = text.find(hole);
        if (at != std::string::npos) text.replace(at, std::string_view(hole).size(), std::to_string(value));
      }
      if (names == "/answer" && !plain.empty()) request.output.push_back("  " + plain);
      request.output.push_back(text);
    }
    request.output.push_back("  /quit");
    return request;
  }
  for (const Command& command : kCommands) {
    // Walks the spellings, so "/quit /exit" is compared as "/quit" and then as "/exit".
    for (std::string_view names = command.names; !names.empty();) {
      std::size_t space = names.find(' ');
      std::string_view candidate = names.substr(0, space);
      names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
      if (candidate != name) continue;
      // A command such as /from succeeds with the kind still Nothing: its change is already in the
      // Prompt.
      if (command.run(*this, words, request)) return request;
      // Drops anything a refusing command may have filled in, so that the caller gets only the
      // "not understood" line.
      request = PromptRequest{};
      break;
    }
  }
  request.output.push_back("  not understood; /help lists the commands");
  return request;
}

}  // namespace xt::host
