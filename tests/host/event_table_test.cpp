// The contract's event table as the host reads it, and the pages made from it: the records and callbacks of
// docs/host-contract.md and the scenario events of docs/xingtang-host.md.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "contract/host_contract.h"
#include "host/event_table.h"
#include "host/scenario.h"
#include "tests/support/generated_text.h"

namespace xt::host {
namespace {

// The set of keys is shared by both loops, so a key may occur neither twice among the events nor
// both as an event and as an uncalled callback.
TEST(EventTable, EveryRecordFieldSitsAtItsDocumentedOffset) {
  // The table holds the offsets of both layouts; the pointer size picks the one that this build's
  // own offsets must equal.
  const bool i686 = sizeof(void*) == 4;
  std::set<std::string_view> keys;
  for (const EventType& event : EventTypes()) {
    EXPECT_TRUE(keys.insert(event.key).second) << event.key;
    EXPECT_EQ(event.recordSize, i686 ? event.i686Size : event.x64Size) << event.name;
    std::size_t end = 0;
    for (const EventField& field : event.fields) {
      EXPECT_EQ(field.offset, i686 ? field.i686Offset : field.x64Offset) << event.name << "." << field.name;
      // `end` is the first byte after the previous field. After a field at offset 8 with width 4
      // it is 12, so the next field may start at 12 but not at 11. This also requires the fields
      // to be listed in rising order.
      EXPECT_GE(field.i686Offset, end) << event.name << "." << field.name << " overlaps the field before it";
      end = field.i686Offset + field.width;
    }
    // An event without fields leaves `end` at 0, which says nothing about its size.
    if (!event.fields.empty()) {
      EXPECT_EQ(end, event.i686Size) << event.name << ": the fields fill the record";
    }
  }
  for (std::string_view key : UncalledCallbackKeys()) EXPECT_TRUE(keys.insert(key).second) << key;
  EXPECT_EQ(EventLabel(EventKind::GroupMessage), "group message");
  EXPECT_EQ(EventLabel(EventKind::Enable), "enable");
}

// A kind without a case here would appear in the page's table as "?".
std::string KindName(EventFieldKind kind) {
  switch (kind) {
    case EventFieldKind::Int64: return "int64";
    case EventFieldKind::Int32: return "int32";
    case EventFieldKind::Text: return "Text";
    case EventFieldKind::Bytes: return "Bytes";
    case EventFieldKind::Plain: return "plain";
  }
  return "?";
}

// The tables of docs/host-contract.md: each record with its sizes and fields, and each callback with its key.
std::string RecordsMarkdown() {
  std::string table =
      "| record | i686 size | x86_64 size | fields (i686 / x86_64 offset, kind) |\n|---|---|---|---|\n";
  for (const EventType& event : EventTypes()) {
    // An event without a record has no row here; CallbacksMarkdown still lists it, with the
    // argument "none".
    if (event.record.empty()) continue;
    std::string fields;
    for (const EventField& field : event.fields) {
      // The comma goes before each field but the first: an int64 field `a` at offset 0 in both
      // layouts gives "`a` 0/0 int64". The names are string views, so they are turned into strings
      // before they are joined.
      fields += (fields.empty() ? "" : ", ") + std::string("`") + std::string(field.name) + "` " +
                std::to_string(field.i686Offset) + "/" + std::to_string(field.x64Offset) + " " + KindName(field.kind);
    }
    table += "| `" + std::string(event.record) + "` | " + std::to_string(event.i686Size) + " | " +
             std::to_string(event.x64Size) + " | " + fields + " |\n";
  }
  return table;
}

std::string CallbacksMarkdown() {
  std::string table = "| key | callback | argument |\n|---|---|---|\n";
  for (const EventType& event : EventTypes()) {
    table += "| `" + std::string(event.key) + "` | " + EventLabel(event.kind) + " | " +
             (event.record.empty() ? std::string("none") : "`const " + std::string(event.record) + "*`") + " |\n";
  }
  // These keys belong to the contract though no event stands behind them, so they follow the
  // events' rows.
  for (std::string_view key : UncalledCallbackKeys()) {
    table += "| `" + std::string(key) + "` | never called by the host | — |\n";
  }
  return table;
}

// The two markers enclose the generated part of the page. An empty answer from CheckGeneratedText
// means that the page agrees with the text built here; otherwise the answer says what is wrong.
TEST(EventTable, TheContractPageListsTheRecordsAndCallbacks) {
  std::string problem = test::CheckGeneratedText(
      "docs/host-contract.md", "<!-- event records: begin (generated from contract/host_contract.h) -->\n",
      "<!-- event records: end -->", RecordsMarkdown());
  EXPECT_TRUE(problem.empty()) << problem;
  problem = test::CheckGeneratedText("docs/host-contract.md",
                                     "<!-- callbacks: begin (generated from contract/host_contract.h) -->\n",
                                     "<!-- callbacks: end -->", CallbacksMarkdown());
  EXPECT_TRUE(problem.empty()) << problem;
}

// This table is built by the host's own ScenarioEventsMarkdown, not by a function of this test.
TEST(EventTable, TheHostPageListsTheScenarioEvents) {
  std::string problem = test::CheckGeneratedText(
      "docs/xingtang-host.md", "<!-- scenario events: begin (generated from contract/host_contract.h) -->\n",
      "<!-- scenario events: end -->", ScenarioEventsMarkdown());
  EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
}  // namespace xt::host
