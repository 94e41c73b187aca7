// Record layouts: the documented i686 offsets, the x86_64 mapping, and records built and released without a leak.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "contract/host_contract.h"
#include "host/record_layout.h"

namespace xt::host {
namespace {

// One record kind with the layout expected on the platform being built. The offsets must list the
// fields in the order PlatformOffsets returns them, because the tests compare the counts and then
// walk both lists by index.
struct LayoutCase {
  RecordKind kind;
  std::vector<std::pair<uint32_t, std::size_t>> offsets;  // i686 offset -> this platform's offset
  std::size_t size;                                      // this platform's size
};

// An empty RecordValue is passed, so the fields compared here come from the kind alone. An x86_64
// example from FriendInfo: the pointer at i686 offset 20 lands at 32 and ends at 40, the 4 plain
// bytes at 24 follow up to 44, and the next pointer is aligned up to 48, hence {28, 48}.
TEST(RecordLayout, KnownKindsPlaceTheirTexts) {
#if XT_RECORDS_I686
  const LayoutCase cases[] = {
      {RecordKind::FriendInfo,
       {{0, 0}, {12, 12}, {16, 16}, {20, 20}, {28, 28}, {44, 44}, {48, 48}, {52, 52}, {56, 56}, {64, 64}}, 68},
      {RecordKind::GroupListItem, {{208, 208}, {212, 212}}, 216},
      {RecordKind::GroupMemberInfo, {{0, 0}, {12, 12}, {16, 16}, {20, 20}, {24, 24}, {28, 28}, {32, 32}}, 36},
  };
#else
  // Each pointer 8 bytes, the plain runs between fields at their own width, natural alignment.
  const LayoutCase cases[] = {
      {RecordKind::FriendInfo,
       {{0, 0}, {12, 16}, {16, 24}, {20, 32}, {28, 48}, {44, 72}, {48, 80}, {52, 88}, {56, 96}, {64, 112}}, 120},
      {RecordKind::GroupListItem, {{208, 208}, {212, 216}}, 224},
      {RecordKind::GroupMemberInfo, {{0, 0}, {12, 16}, {16, 24}, {20, 32}, {24, 40}, {28, 48}, {32, 56}}, 64},
  };
#endif
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(std::string(RecordKindName(c.kind)));
    auto layout = PlatformOffsets(c.kind, RecordValue{}, nullptr);
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(layout);
    // Equal counts are required before the loop indexes both lists with the same k.
    ASSERT_EQ(layout->fields.size(), c.offsets.size());
    for (std::size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(layout->fields[k].shape.i686Offset, c.offsets[k].first);
      EXPECT_EQ(layout->fields[k].offset, c.offsets[k].second);
    }
    // The last field's end alone would not catch a wrong total. FriendInfo's last pointer starts
    // at 112 on x86_64, so its record is 120 bytes.
    EXPECT_EQ(layout->size, c.size);
  }
}

// The layout rule gives the contract header's own declarations of the three list records.
TEST(RecordLayout, AgreesWithTheContractsDeclarations) {
  // Like LayoutCase, but the expected numbers come from the compiler's view of the contract's
  // structs instead of being written by hand.
  struct Case {
    RecordKind kind;
    std::vector<std::pair<uint32_t, std::size_t>> fields;  // i686 offset -> offsetof in the contract's struct
    std::size_t size;
  };
  // With offsetof and sizeof, one table serves both platforms and needs no preprocessor branch. A
  // field added to a struct must be added here too, in offset order.
  const Case cases[] = {
      {RecordKind::FriendInfo,
       {{0, offsetof(XtFriendInfo, text0)}, {12, offsetof(XtFriendInfo, text12)}, {16, offsetof(XtFriendInfo, text16)},
        {20, offsetof(XtFriendInfo, text20)}, {28, offsetof(XtFriendInfo, text28)}, {44, offsetof(XtFriendInfo, text44)},
        {48, offsetof(XtFriendInfo, text48)}, {52, offsetof(XtFriendInfo, text52)},
        {56, offsetof(XtFriendInfo, textArray56)}, {64, offsetof(XtFriendInfo, text64)}},
       sizeof(XtFriendInfo)},
      {RecordKind::GroupListItem,
       {{208, offsetof(XtGroupListItem, text208)}, {212, offsetof(XtGroupListItem, text212)}}, sizeof(XtGroupListItem)},
      {RecordKind::GroupMemberInfo,
       {{0, offsetof(XtGroupMemberInfo, text0)}, {12, offsetof(XtGroupMemberInfo, text12)},
        {16, offsetof(XtGroupMemberInfo, text16)}, {20, offsetof(XtGroupMemberInfo, text20)},
        {24, offsetof(XtGroupMemberInfo, text24)}, {28, offsetof(XtGroupMemberInfo, text28)},
        {32, offsetof(XtGroupMemberInfo, text32)}},
       sizeof(XtGroupMemberInfo)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RecordKindName(c.kind)));
    auto layout = PlatformOffsets(c.kind, RecordValue{}, nullptr);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->fields.size(), c.fields.size());
    for (std::size_t k = 0; k < c.fields.size(); ++k) {
      EXPECT_EQ(layout->fields[k].shape.i686Offset, c.fields[k].first);
      EXPECT_EQ(layout->fields[k].offset, c.fields[k].second);
    }
    EXPECT_EQ(layout->size, c.size);
  }
}

// For WalletInfo the caller's value supplies the fields, with their offsets given in i686 terms
// even when building for x86_64.
TEST(RecordLayout, HostDefinedKindsTakeTheirFieldsAsGiven) {
  RecordValue value;
  // On x86_64 the Int32 fills 0 to 4, the Text pointer is aligned up to 8 and ends at 16, and the
  // Int64 follows at 16, which makes 24 bytes. On i686 the pointer takes only 4 bytes, so the
  // given offsets hold and the size is 16.
  value.fields = {{0, FieldKind::Int32, 7, {}, {}}, {4, FieldKind::Text, 0, "x", {}}, {8, FieldKind::Int64, 9, {}, {}}};
  auto layout = PlatformOffsets(RecordKind::WalletInfo, value, nullptr);
  ASSERT_TRUE(layout);
#if XT_RECORDS_I686
  EXPECT_EQ(layout->fields[1].offset, 4u);
  EXPECT_EQ(layout->fields[2].offset, 8u);
  EXPECT_EQ(layout->size, 16u);
#else
  EXPECT_EQ(layout->fields[1].offset, 8u);
  EXPECT_EQ(layout->fields[2].offset, 16u);
  EXPECT_EQ(layout->size, 24u);
#endif
}

// Each bad value must be refused by both entry points: PlatformOffsets with a message, BuildRecord
// with a null record.
TEST(RecordLayout, RefusesFieldsThatCannotBeLaidOut) {
  struct Case {
    RecordKind kind;
    RecordValue value;
    const char* error;
  };
  // In order: offset 12 of FriendInfo is a Text, not an Int64; an Int64 at 0 reaches to 8 and so
  // covers the Int32 at 4; offset 2 is not a multiple of 4; and a size of 100 ends before
  // GroupListItem's texts at 208 and 212.
  const Case cases[] = {
      {RecordKind::FriendInfo, RecordValue{0, {{12, FieldKind::Int64, 1, {}, {}}}}, "has another kind"},
      {RecordKind::WalletInfo, RecordValue{0, {{0, FieldKind::Int64, 1, {}, {}}, {4, FieldKind::Int32, 1, {}, {}}}},
       "overlaps"},
      {RecordKind::WalletInfo, RecordValue{0, {{2, FieldKind::Int32, 1, {}, {}}}}, "not 4-byte aligned"},
      {RecordKind::GroupListItem, RecordValue{100, {}}, "smaller than its fields"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(PlatformOffsets(c.kind, c.value, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The error pointer is null here, so a refusal must also work for a caller that wants no
    // message.
    EXPECT_EQ(BuildRecord(c.kind, c.value, nullptr), nullptr);
  }
}

// The third array element is an empty RecordValue, so building and releasing must also cope with a
// record none of whose texts were given.
TEST(RecordLayout, BuiltRecordsReadBackAndReleaseCompletely) {
  RecordValue member;
  member.fields = {{0, FieldKind::Text, 0, "card", {}}, {32, FieldKind::Text, 0, "title", {}}};
  void* array = BuildRecordArray(RecordKind::GroupMemberInfo, {member, member, RecordValue{}}, nullptr);
  ASSERT_NE(array, nullptr);
  // The sanitizers check that every Text, every record and the array are released exactly once.
  ReleaseRecordArray(RecordKind::GroupMemberInfo, array);

  RecordValue group;
  group.fields = {{212, FieldKind::Text, 0, "name", {}}};
  void* record = BuildRecord(RecordKind::GroupListItem, group, nullptr);
  EXPECT_EQ(ReadKnownText(RecordKind::GroupListItem, record, 212), "name");
  // A known Text that was not given reads back as an empty string, while an offset where the kind
  // has no Text, such as 0 here, gives no value at all.
  EXPECT_EQ(ReadKnownText(RecordKind::GroupListItem, record, 208), "");
  EXPECT_FALSE(ReadKnownText(RecordKind::GroupListItem, record, 0).has_value());
  ReleaseRecord(RecordKind::GroupListItem, record);
  // Releasing null must do nothing, for a single record and for an array.
  ReleaseRecord(RecordKind::GroupListItem, nullptr);
  ReleaseRecordArray(RecordKind::FriendInfo, nullptr);
}

}  // namespace
}  // namespace xt::host
