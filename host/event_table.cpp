/*
 * Expands the contract's event table into constant arrays. A first pass makes one field array per
 * event with a record, and a second makes the EventType rows that refer to those arrays by name,
 * so the passes must stay in this order. Lookups index the rows by kind, which works because the
 * enum is expanded from the same table.
 */
#include "host/event_table.h"

#include <array>
#include <cstddef>

namespace xt::host {

namespace {

#define XT_HOST_FIELD_KIND_INT64 EventFieldKind::Int64
#define XT_HOST_FIELD_KIND_INT32 EventFieldKind::Int32
#define XT_HOST_FIELD_KIND_TEXT EventFieldKind::Text
#define XT_HOST_FIELD_KIND_BYTES EventFieldKind::Bytes
#define XT_HOST_FIELD_KIND_PLAIN EventFieldKind::Plain
#define XT_HOST_FIELD(Record, kind, name, width, i686, x64) \
  EventField{#name, XT_HOST_FIELD_KIND_##kind, width, offsetof(Record, name), i686, x64},

#define XT_HOST_FIELDS(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  const EventField kFields##Name[] = {FIELDS(XT_HOST_FIELD, Record)};
// Expands to nothing: a plain event gets no array, and its row carries an empty span.
#define XT_HOST_NO_FIELDS(Name, name, Registration, key)
XT_EVENT_TABLE(XT_HOST_FIELDS, XT_HOST_NO_FIELDS)

#define XT_HOST_RECORD_EVENT(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  EventType{EventKind::Name, #name, key, #Record, sizeof(Record), i686Size, x64Size, kFields##Name},
#define XT_HOST_PLAIN_EVENT(Name, name, Registration, key) EventType{EventKind::Name, #name, key, {}, 0, 0, 0, {}},
const EventType kEventTypes[] = {XT_EVENT_TABLE(XT_HOST_RECORD_EVENT, XT_HOST_PLAIN_EVENT)};

#define XT_HOST_UNCALLED(Registration, key) std::string_view(key),
const std::string_view kUncalledKeys[] = {XT_UNCALLED_CALLBACK_TABLE(XT_HOST_UNCALLED)};

static_assert(std::size(kEventTypes) == kEventKindCount);

}  // namespace

std::span<const EventType> EventTypes() noexcept { return kEventTypes; }

const EventType& EventTypeOf(EventKind kind) noexcept { return kEventTypes[static_cast<std::size_t>(kind)]; }

// Each ASCII capital becomes a space and its small letter: "groupMessage" gives "group message".
std::string EventLabel(EventKind kind) {
  std::string label;
  for (char c : EventTypeOf(kind).name) {
    if (c >= 'A' && c <= 'Z') {
      label += ' ';
      c = static_cast<char>(c - 'A' + 'a');
    }
    label += c;
  }
  return label;
}

std::span<const std::string_view> UncalledCallbackKeys() noexcept { return kUncalledKeys; }

}  // namespace xt::host
