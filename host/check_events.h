// The events `xingtang-host check` delivers: every kind of the contract's event table, a record event with four sets
// of fields, so that a plugin meets what a host may pass and not only what it usually does:
//
//   ordinary  accounts like 20001 (the bot's own account where the record holds it), codes of 1, short texts, a
//             small block of Bytes
//   empty     every Text "", every Bytes the empty block {1, 0}, every number 0
//   null      every Text and Bytes a null pointer, every number 0
//   odd       the extremes: the least and greatest integers and -1, 64 KiB texts with line breaks, control
//             characters, quotes and a cut-off last character, 64 KiB Bytes and plain runs of 0xFF bytes
//
// An event without a record is delivered as it is. Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/event_table.h"
#include "host/scenario.h"

namespace xt::host {

struct EventVariant {
  std::string name;  // "ordinary fields", ...; empty for an event without a record
  ScenarioEvent event;
};

// The variants of one kind, in the order above.
std::vector<EventVariant> EventVariants(EventKind kind, int64_t botAccount);

// A group message with the text (code page 936) and the ordinary values of the other fields, for the messages a check
// is given to deliver besides.
EventVariant GroupMessageVariant(const std::string& cp936Text, int64_t botAccount);

}  // namespace xt::host
