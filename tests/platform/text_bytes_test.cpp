// Text and Bytes: null equals empty, copies own their blocks, host blocks are adopted and freed defensively.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/array_block.h"
#include "platform/bytes.h"
#include "platform/fault_injection.h"
#include "platform/host_block.h"
#include "platform/text.h"

namespace {

using xt::Bytes;
using xt::Text;

// An empty Text shows two faces: c_str() is a readable "", while Release() hands out null instead
// of an empty block. Code that takes a released pointer therefore has to accept null as the empty
// text.
TEST(Text, NullAndEmptyAreTheSameValue) {
  Text fromNull(static_cast<const char*>(nullptr));
  Text fromEmpty("");
  Text standard;
  EXPECT_EQ(fromNull, fromEmpty);
  EXPECT_EQ(standard, fromNull);
  EXPECT_STREQ(fromNull.c_str(), "");
  EXPECT_EQ(fromNull.Release(), nullptr);
}

TEST(Text, CopiesAndMovesOwnTheirBytes) {
  Text a("\xD0\xC7\xCC\xC7");  // 星糖 in code page 936
  Text b = a;
  EXPECT_EQ(a, b);
  // Equal content would also hold for a shared block; different addresses show that the copy has
  // its own.
  EXPECT_NE(a.c_str(), b.c_str());
  Text c = std::move(a);
  // Reading a after the move is deliberate: Text promises that a moved-from object is empty, more
  // than C++ asks of a type.
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(c, b);
  EXPECT_EQ(c.size(), 4u);
}

TEST(Text, AdoptsAHostBlock) {
  // Four bytes hold the three letters and the closing zero, which memcpy takes from the literal
  // too. Adopt gets no length, so that zero marks the end. The equal pointers below show that
  // nothing was copied, and the test frees nothing because adopted now owns the block.
  auto* block = static_cast<char*>(xt::platform::HostBlockAlloc(4));
  std::memcpy(block, "abc", 4);
  Text adopted = Text::Adopt(block);
  EXPECT_EQ(adopted, std::string_view("abc"));
  EXPECT_EQ(adopted.c_str(), block);
}

TEST(Text, FailedAllocationGivesTheEmptyText) {
  xt::platform::ArmAllocationFailure(1);
  Text failed("abc");
  xt::platform::DisarmAllocationFailure();
  EXPECT_TRUE(failed.empty());
  // The flag is still readable after disarming. It shows that the empty result came from the
  // injected failure and not from a constructor that never allocated.
  EXPECT_TRUE(xt::platform::AllocationFailureFired());
}

TEST(Bytes, BlockFormIsOneLengthData) {
  Bytes bytes("hello", 5);
  ASSERT_NE(bytes.Block(), nullptr);
  EXPECT_EQ(bytes.Block()->one, 1);
  EXPECT_EQ(bytes.Block()->length, 5);
  EXPECT_EQ(bytes.view(), "hello");
}

TEST(Bytes, EmptyBytesReleaseAsTheBlockOneZero) {
  Bytes empty;
  EXPECT_EQ(empty.Block(), nullptr);
  XtBytesBlock* block = empty.ReleaseAsBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->one, 1);
  EXPECT_EQ(block->length, 0);
  xt::platform::HostBlockFree(block);
}

TEST(Bytes, HostBlocksWithBadLengthsCopyAsEmpty) {
  struct Case {
    int32_t length;
    std::size_t expected;
  } cases[] = {{-1, 0}, {0, 0}, {3, 3}};
  for (const Case& c : cases) {
    // Room for three data bytes in every case, so that only the stored length varies.
    auto* block = static_cast<XtBytesBlock*>(xt::platform::HostBlockAlloc(sizeof(XtBytesBlock) + 3));
    block->one = 1;
    block->length = c.length;
    std::memcpy(block + 1, "xyz", 3);
    // The order matters: CopyOfBlock leaves the block alive, while after Adopt it must not be
    // touched again.
    EXPECT_EQ(Bytes::CopyOfBlock(block).size(), c.expected) << c.length;
    EXPECT_EQ(Bytes::Adopt(block).size(), c.expected) << c.length;  // Adopt frees the block either way
  }
  EXPECT_TRUE(Bytes::CopyOfBlock(nullptr).empty());
}

TEST(ArrayBlock, CountsElementsDefensively) {
  void* empty = xt::platform::NewEmptyArrayBlock();
  EXPECT_EQ(xt::platform::ArrayElementCount(empty), 0u);
  int32_t header[2];
  std::memcpy(header, empty, sizeof header);
  EXPECT_EQ(header[0], 1);
  EXPECT_EQ(header[1], 0);
  xt::platform::FreeArrayBlock(empty);

  void* grid = xt::platform::NewArrayBlock({2, 3}, sizeof(void*));
  EXPECT_EQ(xt::platform::ArrayElementCount(grid), 6u);
  xt::platform::FreeArrayBlock(grid);

  // The first word is the number of dimensions, the next ones their sizes. The rows hold no
  // dimension, a negative number of them, a negative size, and 0x10000 * 0x10000 = 2^32 elements,
  // too many for 32 bits. Each counts as zero elements, so even index 0 has no pointer.
  struct Malformed {
    int32_t words[3];
  } malformed[] = {{{0, 5, 5}}, {{-1, 5, 5}}, {{2, -3, 4}}, {{2, 0x10000, 0x10000}}};
  for (const Malformed& m : malformed) {
    EXPECT_EQ(xt::platform::ArrayElementCount(m.words), 0u) << m.words[0] << " " << m.words[1];
    EXPECT_EQ(xt::platform::ArrayPointerAt(m.words, 0), nullptr);
  }
  EXPECT_EQ(xt::platform::ArrayElementCount(nullptr), 0u);
}

TEST(ArrayBlock, FreesEachElementThenTheBlock) {
  void* array = xt::platform::NewArrayBlock({3}, sizeof(void*));
  unsigned char* slots = xt::platform::ArraySlots(array);
  for (int k = 0; k < 3; ++k) {
    // Slot 1 is never written, so this relies on NewArrayBlock handing out zeroed slots.
    if (k == 1) continue;  // a null slot is skipped
    void* element = xt::platform::HostBlockAlloc(8);
    std::memcpy(slots + k * sizeof(void*), &element, sizeof element);
  }
  // Static, so that the lambda can count without a capture. It is reset separately because a
  // static keeps its value when the test is repeated in one process.
  static int released;
  released = 0;
  xt::platform::FreeArrayBlock(array, [](void* element) {
    ++released;
    xt::platform::HostBlockFree(element);
  });
  EXPECT_EQ(released, 2);
}

}  // namespace
