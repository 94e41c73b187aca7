// Scenario files: what xingtang-host delivers to a plugin and how it answers the plugin's host calls.
//
// A scenario is one JSON object (UTF-8) with the optional members "host" (settings), "answers" (standing answers per
// API name) and "events" (the steps, in order: the six events, each with its record fields named as
// contract/host_contract.h names them, and "answer" steps that change an answer from that point on).
// docs/xingtang-host.md describes the format. Loading checks everything before anything runs: an unknown event or
// member, a missing field, a value of the wrong type or range, or bad JSON gives one error naming the file, the line
// and the field. Texts are converted to code page 936 here; a character the code page cannot represent is an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/stand_in_host.h"

namespace xt::host {

enum class EventKind : uint8_t { Enable, Settings, Disable, GroupMessage, PrivateMessage, FrameworkEvent };

// A Text field of a record: absent means a null pointer.
using TextField = std::optional<std::string>;  // code page 936

struct GroupMessageFields {
  int64_t senderAccount = 0;
  int64_t botAccount = 0;
  unsigned char plain16[8] = {};
  int64_t groupNumber = 0;
  TextField text32, text36;
  unsigned char plain40[32] = {};
  TextField text72, messageContent, text80;
  unsigned char plain84[12] = {};
  TextField text96;
  std::optional<std::string> bytes100;  // a Bytes block's content; absent: null
  TextField text104;
  int64_t compareAccount = 0;
  unsigned char plain116[4] = {};
};

struct PrivateMessageFields {
  int64_t firstAccount = 0;
  int64_t secondAccount = 0;
  unsigned char plain16[52] = {};
  TextField text68;
  unsigned char plain72[4] = {};
  int32_t typeCode = 0;
  unsigned char plain80[4] = {};
  int32_t subtypeCode = 0;
  unsigned char plain88[4] = {};
  std::optional<std::string> bytes92;
  unsigned char plain96[4] = {};
  unsigned char plain100[4] = {};
  TextField text104, text108;
  std::optional<std::string> bytes112;
  TextField text116;
  unsigned char plain120[4] = {};
  unsigned char plain124[4] = {};
};

struct FrameworkEventFields {
  unsigned char plain0[44] = {};
  TextField text44, text48, text52, text56;
  int32_t eventType = 0;
  unsigned char plain64[4] = {};
};

struct ScenarioEvent {
  EventKind kind = EventKind::Enable;
  GroupMessageFields group;
  PrivateMessageFields privateMessage;
  FrameworkEventFields framework;
};

struct ScenarioAnswer {
  std::string api;  // UTF-8
  Answer answer;
  bool queued = false;  // a one-time answer (the answers of a list are queued in order)
};

struct ScenarioStep {
  int line = 0;  // where the step starts in the file
  std::optional<ScenarioEvent> event;
  std::vector<ScenarioAnswer> answers;  // for an "answer" step
};

struct HostSettings {
  int64_t botAccount = 10000;                 // default botAccount of group messages, secondAccount of private ones
  std::optional<std::string> dataDirectory;   // UTF-8 path; relative ones are relative to the scenario's folder
  std::optional<std::string> pluginFileName;  // what "取插件文件名" answers (UTF-8)
  std::vector<std::string> leaveOut;          // API names the description leaves out
  std::vector<std::pair<std::string, std::string>> descriptionValues;  // API name -> JSON value text
};

struct Scenario {
  std::string file;  // as given, for messages
  HostSettings host;
  std::vector<ScenarioAnswer> answers;
  std::vector<ScenarioStep> steps;
};

// Reads and checks a scenario. False with *error set to "file:line: field: message" when anything is wrong.
bool LoadScenario(std::string_view utf8Path, Scenario* scenario, std::string* error);

// The same for a text already in memory; `fileName` names it in messages and anchors relative paths.
bool ParseScenario(std::string_view text, std::string_view fileName, Scenario* scenario, std::string* error);

// The events of the interactive prompt use the same records: a group message from `sender` in `group`.
ScenarioEvent MakeGroupMessage(int64_t sender, int64_t bot, int64_t group, std::string cp936Text);

std::string_view EventName(EventKind kind) noexcept;

}  // namespace xt::host
