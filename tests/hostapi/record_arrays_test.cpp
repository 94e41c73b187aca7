// The lists the host fills: emptying the caller's array before the call, releasing what the host made, and walking
// malformed blocks without touching what they would point at. Run under LeakSanitizer: every block made here must be
// released by the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/array_block.h"
#include "platform/host_block.h"
#include "tests/hostapi/host_api_fixture.h"

namespace xt::test {
namespace {

using hostapi::FriendInfo;
using hostapi::GroupListItem;
using hostapi::GroupMemberInfo;
using hostapi::RecordArray;

char* HostText(const char* text) {
  auto* block = static_cast<char*>(platform::HostBlockAlloc(std::strlen(text) + 1));
  std::memcpy(block, text, std::strlen(text) + 1);
  return block;
}

// A raw array block with the given header (any values, malformed ones included) and pointer slots.
void* RawArray(std::initializer_list<int32_t> header, std::initializer_list<void*> slots) {
  std::size_t bytes = header.size() * sizeof(int32_t) + slots.size() * sizeof(void*);
  auto* block = static_cast<unsigned char*>(platform::HostBlockAlloc(bytes));
  std::size_t offset = 0;
  for (int32_t value : header) {
    std::memcpy(block + offset, &value, sizeof value);
    offset += sizeof value;
  }
  for (void* slot : slots) {
    std::memcpy(block + offset, &slot, sizeof slot);
    offset += sizeof slot;
  }
  return block;
}

void* FullFriendInfo(bool withNestedArray) {
  auto* info = static_cast<XtFriendInfo*>(platform::HostBlockAlloc(sizeof(XtFriendInfo) + 32));
  for (char** field : {&info->text0, &info->text12, &info->text16, &info->text20, &info->text28, &info->text44,
                       &info->text48, &info->text52, &info->text64}) {
    *field = HostText("friend field");
  }
  if (withNestedArray) info->textArray56 = RawArray({1, 3}, {HostText("a"), nullptr, HostText("c")});
  return info;
}

void* FullGroupListItem() {
  auto* item = static_cast<XtGroupListItem*>(platform::HostBlockAlloc(sizeof(XtGroupListItem)));
  item->text208 = HostText("group name");
  item->text212 = HostText("group other");
  return item;
}

void* FullGroupMemberInfo() {
  auto* info = static_cast<XtGroupMemberInfo*>(platform::HostBlockAlloc(sizeof(XtGroupMemberInfo)));
  for (char** field : {&info->text0, &info->text12, &info->text16, &info->text20, &info->text24, &info->text28,
                       &info->text32}) {
    *field = HostText("member field");
  }
  return info;
}

// True when the block is exactly the empty array {1, 0}.
bool IsEmptyArrayBlock(const void* block) {
  if (block == nullptr) return false;
  int32_t header[2];
  std::memcpy(header, block, sizeof header);
  return header[0] == 1 && header[1] == 0;
}

TEST_F(HostApiTest, TheListOperationsEmptyTheCallersArrayFirst) {
  Bind();  // no function: the array is emptied anyway and the result is 0
  RecordArray<FriendInfo> friends(RawArray({1, 3}, {FullFriendInfo(true), nullptr, FullFriendInfo(false)}));
  RecordArray<GroupListItem> groups(RawArray({2, 1, 2}, {FullGroupListItem(), FullGroupListItem()}));
  RecordArray<GroupMemberInfo> members(RawArray({1, 1}, {FullGroupMemberInfo()}));
  EXPECT_EQ(friends.size(), 3u);
  EXPECT_EQ(groups.size(), 2u);
  EXPECT_EQ(api.GetFriendList(1, friends), 0);
  EXPECT_EQ(api.GetGroupList(1, groups), 0);
  EXPECT_EQ(api.GetGroupMemberList(1, 2, members), 0);
  for (const void* block : {friends.data(), groups.data(), members.data()}) {
    EXPECT_TRUE(IsEmptyArrayBlock(block)) << "the variable holds the empty array {1, 0}";
  }
  EXPECT_TRUE(friends.empty());
}

TEST_F(HostApiTest, TheHostSeesTheEmptiedArrayAndFillsIt) {
  host.Provide<"取群成员列表", I, L, L, P>();
  host.ScriptFor("取群成员列表").number = 2;
  host.ScriptFor("取群成员列表").during = [](const WireCall& call) {
    auto* variable = static_cast<void**>(call[3].pointer);
    EXPECT_TRUE(IsEmptyArrayBlock(*variable));
    platform::HostBlockFree(*variable);  // the host releases what the variable held before it stores
    *variable = RawArray({1, 2}, {FullGroupMemberInfo(), FullGroupMemberInfo()});
  };
  Bind();
  RecordArray<GroupMemberInfo> members(RawArray({1, 1}, {FullGroupMemberInfo()}));
  EXPECT_EQ(api.GetGroupMemberList(1, 2, members), 2);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_STREQ(members[0]->text0, "member field");
  EXPECT_STREQ(members[1]->text32, "member field");
  EXPECT_EQ(members[2], nullptr);
}

TEST_F(HostApiTest, OtherListsArePassedUnchanged) {
  host.Provide<"取讨论组成员列表", I, L, L, P>();
  void* seen = nullptr;
  host.ScriptFor("取讨论组成员列表").during = [&](const WireCall& call) { seen = *static_cast<void**>(call[3].pointer); };
  Bind();
  void* block = RawArray({1, 1}, {platform::HostBlockAlloc(16)});
  RecordArray<hostapi::DiscussionMemberInfo> records(block);
  api.GetDiscussionMemberList(1, 2, records);
  EXPECT_EQ(seen, block);
  EXPECT_EQ(records.data(), block);
}

// The nine list operations hand back the host's int32 as it is, whatever the host stored: an error value, a total
// beyond the elements it filled in, fewer. The caller walks the list by its own size.
TEST_F(HostApiTest, AListOperationReturnsTheHostsAnswerUnchanged) {
  host.Provide<"取好友列表", I, L, P>();
  host.Provide<"取群列表", I, L, P>();
  host.Provide<"取订阅号列表", I, L, P>();
  host.Provide<"取讨论组列表", I, L, P>();
  host.Provide<"取群成员列表", I, L, L, P>();
  host.Provide<"取群未领红包", I, L, L, P>();
  host.Provide<"取讨论组成员列表", I, L, L, P>();
  host.Provide<"取讨论组未领红包", I, L, L, P>();
  host.Provide<"取群应用列表", I, L, L, P>();
  Bind();

  struct Operation {
    const char* apiName;
    std::size_t listArgument;  // the wire position of the list variable, the PluginKey at 0
    int32_t (*call)(hostapi::HostApi& binding, std::size_t& elements);
  };
#define XT_LIST_CALL(Kind, call)                                 \
  [](hostapi::HostApi& binding, std::size_t& elements) -> int32_t { \
    RecordArray<hostapi::Kind> records;                          \
    int32_t answer = binding.call;                               \
    elements = records.size();                                   \
    return answer;                                               \
  }
  const Operation operations[] = {
      {"取好友列表", 2, XT_LIST_CALL(FriendInfo, GetFriendList(1, records))},
      {"取群列表", 2, XT_LIST_CALL(GroupListItem, GetGroupList(1, records))},
      {"取订阅号列表", 2, XT_LIST_CALL(SubscriptionAccountItem, GetSubscriptionList(1, records))},
      {"取讨论组列表", 2, XT_LIST_CALL(DiscussionGroupItem, GetDiscussionList(1, records))},
      {"取群成员列表", 3, XT_LIST_CALL(GroupMemberInfo, GetGroupMemberList(1, 2, records))},
      {"取群未领红包", 3, XT_LIST_CALL(UnclaimedRedPacket, GetGroupUnclaimedRedPackets(1, 2, records))},
      {"取讨论组成员列表", 3, XT_LIST_CALL(DiscussionMemberInfo, GetDiscussionMemberList(1, 2, records))},
      {"取讨论组未领红包", 3, XT_LIST_CALL(UnclaimedRedPacket, GetDiscussionUnclaimedRedPackets(1, 2, records))},
      {"取群应用列表", 3, XT_LIST_CALL(GroupAppItem, GetGroupAppList(1, 2, records))},
  };
#undef XT_LIST_CALL
  // The host's error value, none, fewer than it filled, as many, more (a total), and the int32 extremes.
  const int32_t answers[] = {-1, 0, 1, 2, 5, INT32_MIN, INT32_MAX};
  for (const Operation& operation : operations) {
    for (int32_t answer : answers) {
      Script& script = host.ScriptFor(operation.apiName);
      script.number = answer;
      script.during = [slot = operation.listArgument](const WireCall& call) {
        auto* variable = static_cast<void**>(call[slot].pointer);
        platform::HostBlockFree(*variable);  // the host releases what the variable held before it stores
        // Two zero-filled records, large enough for every kind (null Text fields release nothing).
        constexpr std::size_t kRecordBytes =
            std::max({sizeof(XtFriendInfo), sizeof(XtGroupListItem), sizeof(XtGroupMemberInfo)});
        *variable = RawArray({1, 2}, {platform::HostBlockAlloc(kRecordBytes), platform::HostBlockAlloc(kRecordBytes)});
      };
      std::size_t elements = 0;
      EXPECT_EQ(operation.call(api, elements), answer) << operation.apiName;
      EXPECT_EQ(elements, 2u) << operation.apiName << " with the answer " << answer;
    }
  }
}

TEST(RecordArrays, MalformedBlocksAreEmptyAndNeverWalked) {
  // Each block claims elements it does not have (or none); releasing it must free the block and nothing else.
  struct Case {
    const char* what;
    std::initializer_list<int32_t> header;
  };
  const Case cases[] = {
      {"no dimensions", {0}},
      {"a negative dimension count", {-3, 1}},
      {"a negative size", {1, -1}},
      {"a negative size in the second dimension", {2, 4, -4}},
      {"a size product that overflows", {2, 65536, 65536}},
      {"an absurd dimension count", {100000}},
  };
  for (const Case& c : cases) {
    RecordArray<FriendInfo> friends(RawArray(c.header, {}));
    EXPECT_EQ(friends.size(), 0u) << c.what;
    EXPECT_EQ(friends[0], nullptr) << c.what;
    friends.Clear();
  }
}

TEST(RecordArrays, NullSlotsAndNullNestedArraysAreSkipped) {
  RecordArray<FriendInfo> friends(RawArray({1, 4}, {nullptr, FullFriendInfo(false), nullptr, FullFriendInfo(true)}));
  auto* partial = static_cast<XtFriendInfo*>(platform::HostBlockAlloc(sizeof(XtFriendInfo)));
  partial->text44 = HostText("only one field");
  partial->textArray56 = RawArray({-1}, {});  // a malformed nested array: freed, not walked
  RecordArray<FriendInfo> sparse(RawArray({1, 1}, {partial}));
  EXPECT_EQ(friends.size(), 4u);
  EXPECT_EQ(friends[0], nullptr);
  ASSERT_NE(friends[1], nullptr);
  EXPECT_STREQ(friends[1]->text64, "friend field");
}

TEST(RecordArrays, AssignTakesOverTheElements) {
  RecordArray<hostapi::ForwardedMessage> messages;
  void* first = platform::HostBlockAlloc(24);
  void* second = platform::HostBlockAlloc(24);
  ASSERT_TRUE(messages.Assign({first, nullptr, second}));
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(static_cast<const void*>(messages[0]), first);
  EXPECT_EQ(messages[1], nullptr);
  ASSERT_TRUE(messages.Assign({}));
  EXPECT_TRUE(IsEmptyArrayBlock(messages.data()));
}

TEST(RecordArrays, Int64ArraysHoldEightByteSlots) {
  hostapi::Int64Array accounts{10001, -2, 0x7FFFFFFFFFFFFFFF};
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts[0], 10001);
  EXPECT_EQ(accounts[1], -2);
  EXPECT_EQ(accounts[2], 0x7FFFFFFFFFFFFFFF);
  EXPECT_EQ(accounts[3], 0);
  const auto* bytes = static_cast<const unsigned char*>(accounts.data());
  int32_t header[2];
  std::memcpy(header, bytes, sizeof header);
  EXPECT_EQ(header[0], 1);
  EXPECT_EQ(header[1], 3);
  int64_t second = 0;
  std::memcpy(&second, bytes + 8 + 8, sizeof second);
  EXPECT_EQ(second, -2);
}

TEST_F(HostApiTest, AnInt64ArrayReachesTheHostByAddress) {
  host.Provide<"删除群成员_批量", I, L, L, P, I>();
  const void* seen = nullptr;
  host.ScriptFor("删除群成员_批量").during = [&](const WireCall& call) { seen = *static_cast<void**>(call[3].pointer); };
  Bind();
  hostapi::Int64Array members{1, 2, 3};
  const void* block = members.data();
  api.RemoveGroupMembers(1, 2, members, true);
  EXPECT_EQ(seen, block);
  EXPECT_EQ(members.size(), 3u);
}

}  // namespace
}  // namespace xt::test
