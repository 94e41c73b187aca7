// The events a check delivers: every record kind with its four sets of fields, each set holding what its name says
// in every field of the record, whatever the field table holds.
#include <gtest/gtest.h>

#include <string>

#include "host/check_events.h"
#include "host/host_record.h"

namespace xt::host {
namespace {

// EventVariants gives a kind without fields a single variant with an empty name, and any other
// kind four. The values are read back through HostRecord, not from the event itself, so the test
// also covers how the record is filled.
TEST(CheckEvents, EverySetOfFieldsFillsEveryField) {
  constexpr int64_t kBot = 10001;
  for (const EventType& type : EventTypes()) {
    std::vector<EventVariant> variants = EventVariants(type.kind, kBot);
    if (type.fields.empty()) {
      ASSERT_EQ(variants.size(), 1u) << type.name;
      EXPECT_EQ(variants[0].name, "");
      continue;
    }
    ASSERT_EQ(variants.size(), 4u) << type.name;
    for (const EventVariant& variant : variants) {
      ASSERT_EQ(variant.event.kind, type.kind);
      HostRecord record(variant.event);
      for (const HostRecord::Field& value : record.Fields()) {
        std::string where = std::string(type.name) + " (" + variant.name + ")." + std::string(value.field->name);
        // The checks below have the form "not this kind, or the condition", so each one holds at
        // once for a field of another kind.
        bool number = value.field->kind == EventFieldKind::Int64 || value.field->kind == EventFieldKind::Int32;
        bool pointer = value.field->kind == EventFieldKind::Text || value.field->kind == EventFieldKind::Bytes;
        bool plain = value.field->kind == EventFieldKind::Plain;
        if (variant.name == "ordinary fields") {
          EXPECT_TRUE(!number || value.integer > 0) << where;
          EXPECT_TRUE(!pointer || (!value.null && !value.bytes.empty())) << where;
          // A positive number is not enough for a bot account field: it must hold the account
          // given to EventVariants.
          EXPECT_TRUE(!IsBotAccountField(type.kind, value.field->name) || value.integer == kBot) << where;
          EXPECT_TRUE(!plain || value.bytes == std::string(value.field->width, '\0')) << where;
        } else if (variant.name == "empty fields" || variant.name == "null fields") {
          EXPECT_TRUE(!number || value.integer == 0) << where;
          // Both sets leave the text without bytes and differ only in the null flag, so the flag
          // must be false for the empty set.
          EXPECT_TRUE(!pointer || (value.null == (variant.name == "null fields") && value.bytes.empty())) << where;
          EXPECT_TRUE(!plain || value.bytes == std::string(value.field->width, '\0')) << where;
        } else {
          ASSERT_EQ(variant.name, "odd fields");
          // An odd number is negative or at least 0x7FFFFFFF: -1 and 2147483647 pass, 2147483646
          // does not.
          EXPECT_TRUE(!number || value.integer < 0 || value.integer > 0x7FFFFFFE) << where << " " << value.integer;
          EXPECT_TRUE(!pointer || value.bytes.size() == 64u * 1024) << where;
          EXPECT_TRUE(!plain || value.bytes == std::string(value.field->width, '\xFF')) << where;
        }
      }
    }
  }
}

TEST(CheckEvents, AGivenMessageIsAnOrdinaryGroupMessageWithThatText) {
  // Only the text and the bot account are passed in; the sender 20001 comes from
  // GroupMessageVariant.
  EventVariant variant = GroupMessageVariant(".r 2d6", 10001);
  EXPECT_EQ(variant.name, "the message \".r 2d6\"");
  EXPECT_EQ(variant.event.groupMessage.messageContent, ".r 2d6");
  EXPECT_EQ(variant.event.groupMessage.botAccount, 10001);
  EXPECT_EQ(variant.event.groupMessage.senderAccount, 20001);
}

}  // namespace
}  // namespace xt::host
