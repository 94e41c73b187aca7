// Reading the event steps of a scenario: the event's name and its record's fields, both as the contract's tables
// give them, and the few fields a scenario must give.
#include <string>
#include <utility>

#include "host/scenario_reader.h"

namespace xt::host::scenario {

namespace {

// Where each field of an event's record lives in a ScenarioEvent, in the order of the record's field table (the
// order of EventTypeOf(kind).fields).
using FieldAccess = void* (*)(ScenarioEvent&);
// Expands one field of a record into a captureless lambda, which converts to a plain function
// pointer. The pointer it returns has lost its type, so a caller must cast it by the field's
// EventFieldKind.
#define XT_SCENARIO_ACCESS(event, kind, name, width, i686, x64) \
  [](ScenarioEvent& e) -> void* { return &e.event.name; },
// Gives an event with a record its own array, named after the event: GroupMessage gets
// kAccessGroupMessage. The name is spelled again in AccessesOf, so both macros must paste it the
// same way.
#define XT_SCENARIO_ACCESSES(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  const FieldAccess kAccess##Name[] = {FIELDS(XT_SCENARIO_ACCESS, name)};
// An event without a record has no fields to reach and expands to nothing here; AccessesOf answers
// for it with an empty span.
#define XT_SCENARIO_NO_ACCESSES(Name, name, Registration, key)
XT_EVENT_TABLE(XT_SCENARIO_ACCESSES, XT_SCENARIO_NO_ACCESSES)

std::span<const FieldAccess> AccessesOf(EventKind kind) {
  // The span returned must have as many entries as EventTypeOf(kind).fields, because callers walk
  // the two with the same index.
  switch (kind) {
#define XT_SCENARIO_ACCESS_CASE(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  case EventKind::Name:                                                                          \
    return kAccess##Name;
#define XT_SCENARIO_NO_ACCESS_CASE(Name, name, Registration, key) \
  case EventKind::Name:                                          \
    return {};
    XT_EVENT_TABLE(XT_SCENARIO_ACCESS_CASE, XT_SCENARIO_NO_ACCESS_CASE)
  }
  // Reached when the kind is none of the table's events; such a kind is treated like an event
  // without fields.
  return {};
}

// The fields a scenario must give: what a plugin reads of each record to tell its events apart. Every other field
// may be left out (null, zero, or the host's defaults below).
const std::pair<EventKind, std::string_view> kRequiredFields[] = {
    {EventKind::GroupMessage, "senderAccount"}, {EventKind::GroupMessage, "groupNumber"},
    {EventKind::GroupMessage, "messageContent"}, {EventKind::PrivateMessage, "firstAccount"},
    {EventKind::PrivateMessage, "typeCode"},     {EventKind::FrameworkEvent, "eventType"},
};

// The fields whose value, when left out, is the host's bot account rather than 0.
const std::pair<EventKind, std::string_view> kBotAccountFields[] = {
    {EventKind::GroupMessage, "botAccount"}, {EventKind::PrivateMessage, "secondAccount"}};

// Both halves of a pair must match, so a field name counts for one event and not for another:
// "senderAccount" is required of GroupMessage, but the same name under PrivateMessage would not be
// found.
bool Listed(std::span<const std::pair<EventKind, std::string_view>> list, EventKind kind, std::string_view field) {
  for (const auto& [event, name] : list) {
    if (event == kind && name == field) return true;
  }
  return false;
}

bool Required(EventKind kind, std::string_view field) { return Listed(kRequiredFields, kind, field); }

}  // namespace

// Works in a fixed order: find the event type, fill in the bot account, reject unknown members,
// then read the fields. The node must be an object that has "event", because Member looks a key up
// without checking for it. On failure the message is in the node's context and *event may be
// partly filled.
bool ReadEvent(const Node& node, const HostSettings& host, ScenarioEvent* event) {
  std::string name;
  if (!ReadUtf8(node.Member("event"), &name)) return false;
  const EventType* type = nullptr;
  std::string names;
  // The loop runs on after a match, because it also collects the names for the message about an
  // unknown event.
  for (const EventType& candidate : EventTypes()) {
    if (candidate.name == name) type = &candidate;
    names += (names.empty() ? "" : ", ") + std::string(candidate.name);
  }
  if (type == nullptr) return node.Member("event").Fail("unknown event \"" + name + "\" (events: " + names + ")");
  event->kind = type->kind;
  std::span<const FieldAccess> accesses = AccessesOf(type->kind);
  // The bot account of the records defaults to the host's own.
  for (std::size_t k = 0; k < type->fields.size(); ++k) {
    // The default is written before any field is read, so a value given in the scenario replaces
    // it. The cast requires that the fields in kBotAccountFields are of kind Int64.
    if (Listed(kBotAccountFields, type->kind, type->fields[k].name)) {
      *static_cast<int64_t*>(accesses[k](*event)) = host.botAccount;
    }
  }
  // Unknown members are rejected before values are read. A misspelled optional field would
  // otherwise be dropped silently, and a misspelled required one, such as "senderAcount", would be
  // reported as missing instead of pointing at the typo.
  for (const auto& [key, ignored] : node.value->items()) {
    // This member chooses the event and is not part of its record.
    if (key == "event") continue;
    bool known = false;
    for (const EventField& field : type->fields) known |= key == field.name;
    if (!known) {
      std::string list;
      for (const EventField& field : type->fields) list += (list.empty() ? "" : ", ") + std::string(field.name);
      return node.Member(key).Fail("the event " + name + " has no field of that name" +
                                   (list.empty() ? std::string(" (it has no fields)") : " (its fields: " + list + ")"));
    }
  }
  // Fields are read in the record's order, not the file's, so with two bad values the one earlier
  // in the record is reported.
  for (std::size_t k = 0; k < type->fields.size(); ++k) {
    const EventField& field = type->fields[k];
    std::string fieldName(field.name);
    // An absent field keeps what *event already holds, including the bot account set above. A
    // member given as null is present and goes to its reader, which clears a Text or Bytes field
    // but refuses null for a number.
    if (!node.Has(fieldName)) {
      // The failure is placed at the event itself, since an absent field has no line of its own.
      if (Required(type->kind, field.name)) return node.Fail("the event " + name + " needs the field \"" + fieldName + "\"");
      continue;
    }
    Node member = node.Member(fieldName);
    void* at = accesses[k](*event);
    bool ok = false;
    // The kind decides the type behind the untyped address, so each cast here must agree with the
    // member's type in the record; a mismatch would write the wrong number of bytes.
    switch (field.kind) {
      case EventFieldKind::Int64: ok = ReadInt64(member, static_cast<int64_t*>(at)); break;
      case EventFieldKind::Int32: ok = ReadInt32(member, static_cast<int32_t*>(at)); break;
      case EventFieldKind::Text: ok = ReadTextField(member, static_cast<TextField*>(at)); break;
      case EventFieldKind::Bytes: ok = ReadBytesField(member, static_cast<std::optional<std::string>*>(at)); break;
      case EventFieldKind::Plain: ok = ReadPlain(member, static_cast<unsigned char*>(at), field.width); break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace xt::host::scenario

namespace xt::host {

// The text must already be in code page 936, as nothing is converted here. Fields not set below
// keep the defaults of ScenarioEvent.
ScenarioEvent MakeGroupMessage(int64_t sender, int64_t bot, int64_t group, std::string cp936Text) {
  ScenarioEvent event;
  event.kind = EventKind::GroupMessage;
  event.groupMessage.senderAccount = sender;
  event.groupMessage.botAccount = bot;
  event.groupMessage.groupNumber = group;
  event.groupMessage.messageContent = std::move(cp936Text);
  return event;
}

std::string_view EventName(EventKind kind) noexcept { return EventTypeOf(kind).name; }

// The index counts in the order of EventTypeOf(event.kind).fields. An index past the end gives
// null, and so does index 0 of an event without a record. The address points into `event` and is
// valid as long as that object lives.
void* EventFieldAddress(ScenarioEvent& event, std::size_t index) noexcept {
  std::span<const scenario::FieldAccess> accesses = scenario::AccessesOf(event.kind);
  return index < accesses.size() ? accesses[index](event) : nullptr;
}

bool IsBotAccountField(EventKind kind, std::string_view field) noexcept {
  return scenario::Listed(scenario::kBotAccountFields, kind, field);
}

// Overwrites Text fields whether or not they held a value, and leaves Bytes fields alone. The
// result of EventFieldAddress is used without a null check, which holds because k stays within the
// field table.
void SetEveryText(ScenarioEvent& event, const std::string& cp936Text) {
  std::span<const EventField> fields = EventTypeOf(event.kind).fields;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].kind == EventFieldKind::Text) *static_cast<TextField*>(EventFieldAddress(event, k)) = cp936Text;
  }
}

// Builds the table from the same lists that ReadEvent checks against, so a change to the required
// or defaulted fields shows up here without further edits.
std::string ScenarioEventsMarkdown() {
  std::string table = "| event | record | fields, in the record's order (required ones in bold) |\n|---|---|---|\n";
  for (const EventType& event : EventTypes()) {
    std::string fields;
    for (const EventField& field : event.fields) {
      std::string name = "`" + std::string(field.name) + "`";
      if (scenario::Required(event.kind, field.name)) name = "**" + name + "**";
      std::string kind;
      switch (field.kind) {
        case EventFieldKind::Int64: kind = "int64"; break;
        case EventFieldKind::Int32: kind = "int32"; break;
        case EventFieldKind::Text: kind = "Text"; break;
        case EventFieldKind::Bytes: kind = "Bytes"; break;
        case EventFieldKind::Plain: kind = std::to_string(field.width) + " bytes"; break;
      }
      // For example, the botAccount of a group message is listed as int64, default: `host.bot`,
      // and is not bold, because it may be left out.
      if (scenario::Listed(scenario::kBotAccountFields, event.kind, field.name)) kind += ", default: `host.bot`";
      fields += (fields.empty() ? "" : ", ") + name + " (" + kind + ")";
    }
    table += "| `" + std::string(event.name) + "` | " +
             (event.record.empty() ? std::string("—") : "`" + std::string(event.record) + "`") + " | " +
             (fields.empty() ? std::string("none") : fields) + " |\n";
  }
  return table;
}

}  // namespace xt::host
