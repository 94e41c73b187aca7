// The typed views and the kit's callbacks: every field read through its accessor and through FieldAt agrees with the
// record, the names tell the fields with a meaning from the ones named by offset, null and odd fields read as empty,
// and a callback hands the installed handler a view of a copy, returns its result and does nothing without one.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kit/callbacks.h"
#include "kit/events.h"

namespace {

using xt::kit::FieldInfo;
using xt::kit::FieldKind;

// Gives each byte a value that depends on its position, cut to eight bits: byte 0 is 0xA0 and byte
// 14 is 160 + 98 = 258, so 2. A read from a neighbouring offset then shows. Pointer fields are
// overwritten too and hold garbage, so the caller must set each one it reads afterwards.
template <typename Record>
void FillPlain(Record& record) {
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i * 7);
}

// The set drops the table's order, so the comparisons below check which names are marked and not
// where they stand.
std::set<std::string> NamedFields(std::span<const FieldInfo> fields) {
  std::set<std::string> named;
  for (const FieldInfo& field : fields) {
    if (field.named) named.insert(std::string(field.name));
  }
  return named;
}

// The fields the contract gives a meaning are the ones the views name by it; every other field is named by its kind
// and i686 offset.
TEST(KitEvents, NamedFieldsAreTheContracts) {
  EXPECT_EQ(NamedFields(xt::kit::GroupMessage::Fields()),
            (std::set<std::string>{"senderAccount", "botAccount", "groupNumber", "messageContent", "compareAccount"}));
  EXPECT_EQ(NamedFields(xt::kit::PrivateMessage::Fields()),
            (std::set<std::string>{"firstAccount", "secondAccount", "typeCode", "subtypeCode"}));
  EXPECT_EQ(NamedFields(xt::kit::FrameworkEvent::Fields()), (std::set<std::string>{"eventType"}));
  // The name has to be the kind in lower case followed by the offset: text32 fits offset 32 but
  // not 36, and text without a number does not fit even offset 0.
  EXPECT_TRUE(xt::kit::detail::IsOffsetName("text32", "TEXT", 32));
  EXPECT_TRUE(xt::kit::detail::IsOffsetName("plain0", "PLAIN", 0));
  EXPECT_FALSE(xt::kit::detail::IsOffsetName("text32", "TEXT", 36));
  EXPECT_FALSE(xt::kit::detail::IsOffsetName("text", "TEXT", 0));
  EXPECT_FALSE(xt::kit::detail::IsOffsetName("messageContent", "TEXT", 76));
}

// The table covers each record without a gap: every field ends where the next begins, on i686 and in this build.
TEST(KitEvents, FieldsCoverTheRecords) {
  // The i686 sizes are written as numbers because sizeof gives this build's size, which differs
  // where pointers are wider than four bytes.
  struct Record {
    const char* name;
    std::span<const FieldInfo> fields;
    std::size_t size;
    std::size_t i686Size;
  } records[] = {
      {"group message", xt::kit::GroupMessage::Fields(), sizeof(XtGroupMessageEvent), 120},
      {"private message", xt::kit::PrivateMessage::Fields(), sizeof(XtPrivateMessageEvent), 128},
      {"framework event", xt::kit::FrameworkEvent::Fields(), sizeof(XtFrameworkEvent), 68},
  };
  for (const Record& r : records) {
    std::size_t i686 = 0;
    for (const FieldInfo& field : r.fields) {
      // i686 is the sum of the widths so far: senderAccount at 0 and botAccount at 8 take 16
      // bytes, so plain16 must start at 16. A missing, overlapping or misplaced field fails here.
      EXPECT_EQ(field.i686Offset, i686) << r.name << "." << field.name;
      i686 += field.width;
      // width is the i686 width, four bytes for a pointer, so the size in this build is taken from
      // void* for texts and bytes.
      bool pointer = field.kind == FieldKind::kText || field.kind == FieldKind::kBytes;
      std::size_t width = pointer ? sizeof(void*) : field.width;
      EXPECT_LE(field.offset + width, r.size) << r.name << "." << field.name;
    }
    // Catches a table whose last fields are missing, which the check in the loop cannot see.
    EXPECT_EQ(i686, r.i686Size) << r.name;
  }
}

// Every field of a filled group message, through its accessor and through FieldAt.
TEST(KitEvents, AccessorsAndFieldAtAgree) {
  XtGroupMessageEvent record;
  // Has to come before the assignments, since it overwrites the whole record.
  FillPlain(record);
  record.senderAccount = 20001;
  record.botAccount = 10001;
  record.groupNumber = 30001;
  record.compareAccount = -4;
  std::string texts[7] = {"t32", "t36", "t72", "message", "", "t96", "t104"};
  record.text32 = texts[0].c_str();
  record.text36 = texts[1].c_str();
  record.text72 = texts[2].c_str();
  record.messageContent = texts[3].c_str();
  record.text80 = nullptr;
  record.text96 = texts[5].c_str();
  record.text104 = texts[6].c_str();
  // Two little-endian 32-bit numbers, 1 and the length 3, then the data.
  unsigned char block[8 + 3] = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
  record.bytes100 = reinterpret_cast<const XtBytesBlock*>(block);

  xt::kit::GroupMessage event(record);
  EXPECT_EQ(event.senderAccount(), 20001);
  EXPECT_EQ(event.botAccount(), 10001);
  EXPECT_EQ(event.groupNumber(), 30001);
  EXPECT_EQ(event.compareAccount(), -4);
  EXPECT_EQ(event.messageContent(), "message");
  EXPECT_EQ(event.text32(), "t32");
  EXPECT_EQ(event.text80(), "") << "a null text reads as empty";
  EXPECT_EQ(event.bytes100(), "abc");
  EXPECT_EQ(std::memcmp(event.plain40().data(), record.plain40, 32), 0);
  EXPECT_EQ(event.plain40().size(), 32u);
  // The same address shows that the view refers to the record it was given and makes no copy.
  EXPECT_EQ(&event.record(), &record);

  // What FieldAt should report: number stays 0 for text, bytes and plain fields, bytes stays empty
  // for numbers, and null is set only where the record's pointer is null.
  struct Expect {
    std::size_t i686Offset;
    const char* name;
    int64_t number;
    std::string bytes;
    bool null;
  } expects[] = {
      {0, "senderAccount", 20001, "", false},
      {8, "botAccount", 10001, "", false},
      {16, "plain16", 0, std::string(reinterpret_cast<const char*>(record.plain16), 8), false},
      {24, "groupNumber", 30001, "", false},
      {32, "text32", 0, "t32", false},
      {76, "messageContent", 0, "message", false},
      {80, "text80", 0, "", true},
      {100, "bytes100", 0, "abc", false},
      {108, "compareAccount", -4, "", false},
  };
  for (const Expect& e : expects) {
    xt::kit::FieldValue value = event.FieldAt(e.i686Offset);
    ASSERT_NE(value.field, nullptr) << e.i686Offset;
    EXPECT_EQ(value.field->name, e.name);
    EXPECT_EQ(value.number, e.number) << e.name;
    EXPECT_EQ(std::string(value.bytes), e.bytes) << e.name;
    EXPECT_EQ(value.null, e.null) << e.name;
  }
  // Offsets 1, 12 and 77 fall inside senderAccount, botAccount and messageContent, and 120 is the
  // end of the i686 record; FieldAt matches only a field's first byte.
  for (std::size_t offset : {1u, 12u, 77u, 120u}) {
    EXPECT_EQ(event.FieldAt(offset).field, nullptr) << "no field starts at " << offset;
  }
}

TEST(KitEvents, PrivateMessageAndFrameworkEventFields) {
  XtPrivateMessageEvent privateMessage{};
  privateMessage.firstAccount = 1;
  privateMessage.secondAccount = 2;
  privateMessage.typeCode = 141;
  privateMessage.subtypeCode = 201;
  privateMessage.text104 = "hello";
  // No data follows the header, so any code that used this length as unsigned would read past the
  // array.
  unsigned char negative[8] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // length -1
  privateMessage.bytes92 = reinterpret_cast<const XtBytesBlock*>(negative);
  xt::kit::PrivateMessage view(privateMessage);
  EXPECT_EQ(view.firstAccount(), 1);
  EXPECT_EQ(view.secondAccount(), 2);
  EXPECT_EQ(view.typeCode(), 141);
  EXPECT_EQ(view.subtypeCode(), 201);
  EXPECT_EQ(view.text104(), "hello");
  EXPECT_EQ(view.FieldAt(104).bytes, "hello");
  EXPECT_EQ(view.bytes92(), "") << "a negative length reads as empty";
  EXPECT_EQ(view.FieldAt(76).number, 141);

  XtFrameworkEvent framework{};
  framework.eventType = 30;
  framework.text52 = "x";
  xt::kit::FrameworkEvent frameworkView(framework);
  EXPECT_EQ(frameworkView.eventType(), 30);
  EXPECT_EQ(frameworkView.FieldAt(60).number, 30);
  EXPECT_EQ(frameworkView.text52(), "x");
  // The first text field of this record stands at offset 44, so the plain run before it has 44
  // bytes.
  EXPECT_EQ(frameworkView.plain0().size(), 44u);
}

// ---------------------------------------------------------------------------------------------------------------------
// The callbacks
// ---------------------------------------------------------------------------------------------------------------------

class Recorder final : public xt::kit::EventHandler {
 public:
  int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override {
    recordSeen = &event.record();
    message = std::string(event.messageContent());
    sender = event.senderAccount();
    bytes = std::string(event.bytes100());
    // Differs from 0, the answer of a handler that is not overridden, so the test can tell which
    // one ran.
    return 7;
  }
  int32_t OnFrameworkEvent(const xt::kit::FrameworkEvent& event) noexcept override {
    eventType = event.eventType();
    return 0;
  }
  int32_t OnDisable() noexcept override {
    ++disables;
    return 3;
  }

  // Kept only to compare addresses; the copy it points to may be gone once the callback has
  // returned, so it is not to be read through. The strings are copied out for the same reason.
  const void* recordSeen = nullptr;
  std::string message;
  // A value no test event carries, so a handler that never ran is not taken for one that read 0.
  int64_t sender = -1;
  std::string bytes;
  int32_t eventType = -1;
  int disables = 0;
};

class KitCallbacks : public ::testing::Test {
 protected:
  // The installed pointer refers to a recorder local to the test body, so it must not stay
  // installed after the test.
  void TearDown() override { xt::kit::SetEventHandler(nullptr); }
};

TEST_F(KitCallbacks, HandTheHandlerAViewOfACopy) {
  Recorder recorder;
  xt::kit::SetEventHandler(&recorder);
  EXPECT_EQ(xt::kit::InstalledEventHandler(), &recorder);
  XtGroupMessageEvent record{};
  record.senderAccount = 5;
  std::string message = "ping";
  record.messageContent = message.c_str();
  unsigned char block[8 + 2] = {1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
  record.bytes100 = reinterpret_cast<const XtBytesBlock*>(block);
  XtGroupMessageEvent before = record;

  EXPECT_EQ(xt::kit::callbacks::OnGroupMessage(&record), 7) << "the handler's result goes to the host";
  EXPECT_EQ(recorder.message, "ping");
  EXPECT_EQ(recorder.sender, 5);
  EXPECT_EQ(recorder.bytes, "hi");
  EXPECT_NE(recorder.recordSeen, &record) << "the handler reads the kit's copy, not the host's record";
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the host's record is never written";

  // The handler still runs: its 7 comes back, and message goes from "ping" to empty.
  EXPECT_EQ(xt::kit::callbacks::OnGroupMessage(nullptr), 7);
  EXPECT_EQ(recorder.message, "") << "a null record reads as an all-zero one";
  EXPECT_EQ(recorder.sender, 0);

  XtFrameworkEvent framework{};
  framework.eventType = 42;
  EXPECT_EQ(xt::kit::callbacks::OnFrameworkEvent(&framework), 0);
  EXPECT_EQ(recorder.eventType, 42);
  EXPECT_EQ(xt::kit::callbacks::OnDisable(), 3);
  EXPECT_EQ(recorder.disables, 1);
  // Handlers the plugin does not override answer 0.
  XtPrivateMessageEvent privateMessage{};
  EXPECT_EQ(xt::kit::callbacks::OnPrivateMessage(&privateMessage), 0);
  EXPECT_EQ(xt::kit::callbacks::OnSettings(), 0);
  EXPECT_EQ(xt::kit::callbacks::OnEnable(), 0);
}

TEST_F(KitCallbacks, WithoutAHandlerEveryCallbackAnswersZero) {
  xt::kit::SetEventHandler(nullptr);
  XtGroupMessageEvent record{};
  EXPECT_EQ(xt::kit::callbacks::OnGroupMessage(&record), 0);
  EXPECT_EQ(xt::kit::callbacks::OnDisable(), 0);
  Recorder recorder;
  // Installing and then removing covers the second case, a handler that was there before; disables
  // has to stay 0.
  xt::kit::SetEventHandler(&recorder);
  xt::kit::SetEventHandler(nullptr);
  EXPECT_EQ(xt::kit::callbacks::OnDisable(), 0);
  EXPECT_EQ(recorder.disables, 0) << "a removed handler is not called";
}

}  // namespace
