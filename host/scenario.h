// Scenario files: what xingtang-host delivers to a plugin and how it answers the plugin's host calls.
//
// A scenario is one JSON object (UTF-8) with the optional members "host" (settings), "answers" (standing answers per
// API name) and "events" (the steps, in order: the events of the contract's event table, each with its record fields
// named as contract/host_contract.h names them, and "answer" steps that change an answer from that point on).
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

#include "host/event_table.h"
#include "host/stand_in_host.h"

namespace xt::host {

// A Text field of a record: absent means a null pointer.
using TextField = std::optional<std::string>;  // code page 936

// The fields of each record a scenario can give, one member per row of the record's field table in
// contract/host_contract.h: integers, a TextField per Text, a std::optional<std::string> per Bytes (absent: null;
// the block's content otherwise), and the plain bytes as they are.
#define XT_SCENARIO_FIELD_INT64(name, width) int64_t name = 0;
#define XT_SCENARIO_FIELD_INT32(name, width) int32_t name = 0;
#define XT_SCENARIO_FIELD_TEXT(name, width) TextField name;
#define XT_SCENARIO_FIELD_BYTES(name, width) std::optional<std::string> name;
#define XT_SCENARIO_FIELD_PLAIN(name, width) unsigned char name[width] = {};
#define XT_SCENARIO_FIELD(Record, kind, name, width, i686, x64) XT_SCENARIO_FIELD_##kind(name, width)
#define XT_SCENARIO_FIELDS(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  struct Name##Fields {                                                                    \
    FIELDS(XT_SCENARIO_FIELD, Record)                                                      \
  };
#define XT_SCENARIO_NO_FIELDS(Name, name, Registration, key)
XT_EVENT_TABLE(XT_SCENARIO_FIELDS, XT_SCENARIO_NO_FIELDS)
#undef XT_SCENARIO_FIELDS
#undef XT_SCENARIO_FIELD
#undef XT_SCENARIO_FIELD_INT64
#undef XT_SCENARIO_FIELD_INT32
#undef XT_SCENARIO_FIELD_TEXT
#undef XT_SCENARIO_FIELD_BYTES
#undef XT_SCENARIO_FIELD_PLAIN

// An event to deliver: its kind and, for an event with a record, the record's fields in the member named like the
// event (groupMessage, privateMessage, frameworkEvent).
struct ScenarioEvent {
  EventKind kind = EventKind::Enable;
#define XT_SCENARIO_EVENT_MEMBER(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) Name##Fields name;
  XT_EVENT_TABLE(XT_SCENARIO_EVENT_MEMBER, XT_SCENARIO_NO_FIELDS)
#undef XT_SCENARIO_EVENT_MEMBER
};
#undef XT_SCENARIO_NO_FIELDS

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

// Where field `index` of the event's record (in the order of EventTypeOf(event.kind).fields) lives in the event: an
// int64_t, int32_t, TextField, std::optional<std::string> (Bytes) or unsigned char[width] (plain), as the field's
// kind says; null for an index beyond the record's fields.
void* EventFieldAddress(ScenarioEvent& event, std::size_t index) noexcept;

// True for the fields that hold the host's own bot account, whose value a scenario that leaves them out takes from
// "host.bot" (botAccount of a group message, secondAccount of a private message).
bool IsBotAccountField(EventKind kind, std::string_view field) noexcept;

// Puts the text (code page 936) into every Text field of the event's record.
void SetEveryText(ScenarioEvent& event, const std::string& cp936Text);

// The events a scenario can deliver with the fields each takes, as the Markdown table of docs/xingtang-host.md.
std::string ScenarioEventsMarkdown();

}  // namespace xt::host
