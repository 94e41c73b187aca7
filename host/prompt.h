// The interactive prompt of xingtang-host: each line the user types becomes an event to deliver, an answer to set,
// or a change of the sender and group of the next messages. A plain line is a group message from the current
// sender in the current group; commands start with "/" and are listed in one table (the /help text comes from it).
//
// A Prompt belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/scenario.h"

namespace xt::host {

// What one line asks for.
struct PromptRequest {
  enum class Kind : uint8_t { Nothing, Quit, Deliver, SetAnswer };
  Kind kind = Kind::Nothing;
  ScenarioEvent event;              // Deliver
  std::string apiName;              // SetAnswer: the API name (UTF-8) and the answer as a scenario's JSON text
  std::string answerJson;
  std::vector<std::string> output;  // lines to show the user (help, "not understood")
  std::vector<std::string> warnings;
};

class Prompt {
 public:
  explicit Prompt(int64_t botAccount) noexcept : botAccount_(botAccount) {}

  // Interprets one line (UTF-8, without its line break).
  PromptRequest Read(const std::string& line);

 private:
  struct Command;
  static const Command kCommands[];

  int64_t botAccount_;
  int64_t sender_ = 20001;
  int64_t group_ = 30001;
};

}  // namespace xt::host
