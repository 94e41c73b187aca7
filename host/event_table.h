// The contract's events as the substitute host uses them: the event kinds, their names, callback keys, records and
// record fields, all made from the contract's tables (XT_EVENT_TABLE, XT_UNCALLED_CALLBACK_TABLE). A new event kind
// is a new row there; the host then reads it from scenario files, checks its key in a plugin's reply and delivers it.
//
// Constant data, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "contract/host_contract.h"

namespace xt::host {

// One kind per row of the event table, in the table's order.
enum class EventKind : uint8_t {
#define XT_EVENT_KIND_RECORD(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) Name,
#define XT_EVENT_KIND_PLAIN(Name, name, Registration, key) Name,
  XT_EVENT_TABLE(XT_EVENT_KIND_RECORD, XT_EVENT_KIND_PLAIN)
#undef XT_EVENT_KIND_RECORD
#undef XT_EVENT_KIND_PLAIN
};

// The callbacks a host delivers events to are the event kinds.
using Callback = EventKind;

enum class EventFieldKind : uint8_t { Int64, Int32, Text, Bytes, Plain };

// One field of an event record: its name, its kind, its width on i686, its offset on this platform and the offsets
// the contract documents for i686 and x86_64.
struct EventField {
  std::string_view name;
  EventFieldKind kind;
  std::size_t width;
  std::size_t offset;
  std::size_t i686Offset;
  std::size_t x64Offset;
};

struct EventType {
  EventKind kind;
  std::string_view name;              // lowerCamel, as scenario files and the log write it: "groupMessage"
  std::string_view key;               // the member of the plugin-information reply: "groupmsaddres"
  std::string_view record;            // the record's type name: "XtGroupMessageEvent"; empty without a record
  std::size_t recordSize;             // on this platform; 0 for an event without a record
  std::size_t i686Size;               // as the contract documents them
  std::size_t x64Size;
  std::span<const EventField> fields;  // in offset order; empty for an event without a record
};

// Every event kind, in the table's order; the one of a kind.
std::span<const EventType> EventTypes() noexcept;
const EventType& EventTypeOf(EventKind kind) noexcept;
inline constexpr std::size_t kEventKindCount = 0
#define XT_COUNT_RECORD(...) +1
#define XT_COUNT_PLAIN(...) +1
    XT_EVENT_TABLE(XT_COUNT_RECORD, XT_COUNT_PLAIN);
#undef XT_COUNT_RECORD
#undef XT_COUNT_PLAIN

// The event as the log names it in words: "group message", "framework event", "enable".
std::string EventLabel(EventKind kind);

// The callback members a plugin may set that the host never calls ("getticketaddres", ...).
std::span<const std::string_view> UncalledCallbackKeys() noexcept;

}  // namespace xt::host
