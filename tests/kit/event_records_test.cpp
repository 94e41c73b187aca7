// The copies of the host's event records: numbers and plain bytes copied as they are, Texts and Bytes deep-copied,
// null fields kept null, a negative Bytes length copied as empty, and a copy that does not see later changes of the
// host's record. Run under LeakSanitizer on Linux, so a copy whose release misses a block fails the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/event_records.h"

namespace {

using xt::kit::EventCopy;

// A Bytes block as the host lays it out.
std::vector<unsigned char> BytesBlock(int32_t length, std::string_view data) {
  std::vector<unsigned char> block(sizeof(XtBytesBlock) + data.size());
  XtBytesBlock header{1, length};
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, data.data(), data.size());
  return block;
}

const XtBytesBlock* AsBlock(const std::vector<unsigned char>& block) {
  return reinterpret_cast<const XtBytesBlock*>(block.data());
}

std::string BlockBytes(const XtBytesBlock* block) {
  if (block == nullptr) return "<null>";
  return std::string(reinterpret_cast<const char*>(block), sizeof(XtBytesBlock) + static_cast<std::size_t>(block->length));
}

template <typename Record>
void FillPlain(Record& record) {
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i * 7);
}

TEST(EventRecords, GroupMessageCopiesEveryField) {
  XtGroupMessageEvent host;
  FillPlain(host);
  host.senderAccount = 1001;
  host.botAccount = 2002;
  host.groupNumber = 3003;
  host.compareAccount = -4004;
  std::string texts[7] = {"t32", "t36", "t72", "message", "", "t96", "t104"};
  std::vector<unsigned char> bytes = BytesBlock(3, "abc");
  host.text32 = texts[0].c_str();
  host.text36 = texts[1].c_str();
  host.text72 = texts[2].c_str();
  host.messageContent = texts[3].c_str();
  host.text80 = texts[4].c_str();
  host.text96 = texts[5].c_str();
  host.text104 = texts[6].c_str();
  host.bytes100 = AsBlock(bytes);
  XtGroupMessageEvent before = host;

  EventCopy<XtGroupMessageEvent> copy(&host);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(std::memcmp(&host, &before, sizeof host), 0) << "the host's record is never written";
  // Plain runs byte for byte.
  EXPECT_EQ(std::memcmp(copy->plain16, host.plain16, sizeof host.plain16), 0);
  EXPECT_EQ(std::memcmp(copy->plain40, host.plain40, sizeof host.plain40), 0);
  EXPECT_EQ(std::memcmp(copy->plain84, host.plain84, sizeof host.plain84), 0);
  EXPECT_EQ(std::memcmp(copy->plain116, host.plain116, sizeof host.plain116), 0);
  EXPECT_EQ(copy->senderAccount, 1001);
  EXPECT_EQ(copy->botAccount, 2002);
  EXPECT_EQ(copy->groupNumber, 3003);
  EXPECT_EQ(copy->compareAccount, -4004);
  // Texts and Bytes: equal content in blocks of the copy's own (an empty string stays a non-null empty string).
  const char* copied[7] = {copy->text32, copy->text36, copy->text72, copy->messageContent,
                           copy->text80, copy->text96, copy->text104};
  for (int i = 0; i < 7; ++i) {
    ASSERT_NE(copied[i], nullptr) << i;
    EXPECT_EQ(std::string(copied[i]), texts[i]) << i;
    EXPECT_NE(copied[i], texts[i].c_str()) << i;
  }
  EXPECT_EQ(BlockBytes(copy->bytes100), BlockBytes(host.bytes100));
  EXPECT_NE(static_cast<const void*>(copy->bytes100), static_cast<const void*>(host.bytes100));

  // Changing the host's record afterwards changes nothing in the copy.
  texts[3][0] = 'X';
  bytes[sizeof(XtBytesBlock)] = 'Z';
  host.senderAccount = 0;
  EXPECT_EQ(std::string(copy->messageContent), "message");
  EXPECT_EQ(BlockBytes(copy->bytes100).substr(sizeof(XtBytesBlock)), "abc");
  EXPECT_EQ(copy->senderAccount, 1001);
}

TEST(EventRecords, NullAndOddFields) {
  struct Case {
    const char* what;
    bool nullBytes;
    int32_t length;
    std::string data;
    std::string expected;  // the copy's block, header included; "<null>" for none
  } cases[] = {
      {"null Bytes", true, 0, "", "<null>"},
      {"length 0", false, 0, "", std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"negative length", false, -5, "", std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"two bytes", false, 2, std::string("\0\xff", 2), std::string("\x01\0\0\0\x02\0\0\0\0\xff", 10)},
  };
  for (const Case& c : cases) {
    XtPrivateMessageEvent host{};
    host.firstAccount = 5;
    host.typeCode = 141;
    host.subtypeCode = 201;
    std::vector<unsigned char> block = BytesBlock(c.length, c.data);
    host.bytes92 = c.nullBytes ? nullptr : AsBlock(block);
    EventCopy<XtPrivateMessageEvent> copy(&host);
    ASSERT_TRUE(copy.ok()) << c.what;
    EXPECT_EQ(BlockBytes(copy->bytes92), c.expected) << c.what;
    EXPECT_EQ(copy->bytes112, nullptr) << c.what;
    EXPECT_EQ(copy->text68, nullptr) << c.what << ": a null Text stays null";
    EXPECT_EQ(copy->typeCode, 141);
    EXPECT_EQ(copy->subtypeCode, 201);
  }
}

TEST(EventRecords, FrameworkEventAndANullRecord) {
  XtFrameworkEvent host;
  FillPlain(host);
  host.text44 = "a";
  host.text48 = nullptr;
  host.text52 = "c";
  host.text56 = nullptr;
  host.eventType = 30;
  EventCopy<XtFrameworkEvent> copy(&host);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(std::memcmp(copy->plain0, host.plain0, sizeof host.plain0), 0);
  EXPECT_EQ(std::string(copy->text44), "a");
  EXPECT_EQ(copy->text48, nullptr);
  EXPECT_EQ(std::string(copy->text52), "c");
  EXPECT_EQ(copy->eventType, 30);
  EXPECT_EQ(std::memcmp(copy->plain64, host.plain64, sizeof host.plain64), 0);

  // A null record pointer reads as an all-zero record.
  EventCopy<XtGroupMessageEvent> none(nullptr);
  ASSERT_TRUE(none.ok());
  XtGroupMessageEvent zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(none.get(), &zero, sizeof zero), 0);
}

}  // namespace
