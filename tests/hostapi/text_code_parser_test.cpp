// "创建青柚文本代码解析类对象" and TextCodeParser: a copy of the host's object through its own operations, or the
// plugin's own object whose operations do nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tests/hostapi/host_api_fixture.h"

namespace xt::test {
namespace {

using hostapi::TextCodeParser;

// A host-made parser: the contract's object header followed by the host's own state.
struct HostParser {
  // Must stay the first member: the table's operations receive only the header's address, and Self
  // casts that same address back to the whole HostParser.
  XtTextCodeParser header;
  int generation;  // 0 for the host's original, n for the n-th copy
  // Backs the pointers that Operation2 and Operation5 return, so such a pointer holds only until
  // the next of these calls on the same object or its Destroy.
  std::string result;
};

// At namespace scope because the operations are plain functions in a table and cannot reach the
// fixture, whose constructor sets both counts back to 0 for each test.
int gCopies = 0;
int gDestroyed = 0;

HostParser* Self(XtTextCodeParser* object) { return reinterpret_cast<HostParser*>(object); }

// Deletes the whole HostParser, so it fits only objects that Copy made with new; the fixture's
// original is a plain member and must never come here.
void XT_HOST_CALL Destroy(XtTextCodeParser* self) {
  ++gDestroyed;
  delete Self(self);
}
// Declared ahead because kTable needs its address while its definition needs kTable.
XtTextCodeParser* XT_HOST_CALL Copy(const XtTextCodeParser* self);
// Packs the generation and both arguments into one number, so a result shows which object
// answered: generation 1 with 3 and 4 gives 300 + 4 + 10000 = 10304.
int32_t XT_HOST_CALL Operation1(XtTextCodeParser* self, int32_t a, int32_t b) {
  return a * 100 + b + Self(self)->generation * 10000;
}
const char* XT_HOST_CALL Operation2(XtTextCodeParser* self, int32_t a, int32_t b) {
  Self(self)->result = "op2:" + std::to_string(a) + "," + std::to_string(b);
  return Self(self)->result.c_str();
}
int32_t XT_HOST_CALL Operation3(XtTextCodeParser*, int32_t a, int32_t b) { return a - b; }
int32_t XT_HOST_CALL Operation4(XtTextCodeParser*, int32_t a, int32_t b) { return a * b; }
const char* XT_HOST_CALL Operation5(XtTextCodeParser* self, const char* text) {
  Self(self)->result = std::string("parsed:") + text;
  return Self(self)->result.c_str();
}
const char* XT_HOST_CALL Operation6(XtTextCodeParser*, int32_t) { return nullptr; }

const XtTextCodeParserTable kTable = {Destroy, Copy, Operation1, Operation2, Operation3, Operation4, Operation5,
                                      Operation6};

// Counts from the source's generation, so a copy of a copy is told apart from a copy of the
// original. The text state is not carried over: each copy starts with an empty result.
XtTextCodeParser* XT_HOST_CALL Copy(const XtTextCodeParser* self) {
  ++gCopies;
  auto* copy = new HostParser{{&kTable}, reinterpret_cast<const HostParser*>(self)->generation + 1, {}};
  return &copy->header;
}

// Memory at or above 0x80000000, where a large-address-aware host's variables may lie: on x86_64 every address of
// the process is there; on i686 a block taken from the top of the address space (the test program is marked
// large-address-aware).
class HighMemory {
 public:
#if defined(_WIN32)
  HighMemory() : data_(VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE)) {}
  ~HighMemory() {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
  }
#else
  HighMemory() : data_(std::malloc(64)) {}
  ~HighMemory() { std::free(data_); }
#endif
  // A copy would release the same block a second time.
  HighMemory(const HighMemory&) = delete;
  HighMemory& operator=(const HighMemory&) = delete;
  void* data() const { return data_; }

 private:
  void* data_;
};

class TextCodeParserTest : public HostApiTest {
 protected:
  // Bind is left to the tests, since one of them also needs an api initialised without this
  // function.
  TextCodeParserTest() {
    gCopies = 0;
    gDestroyed = 0;
    host.Provide<"创建青柚文本代码解析类对象", uintptr_t>();
  }
  HostParser original{{&kTable}, 0, {}};
  // The scripted answer is this variable's address, not the object's, so the binding has to read
  // through two levels: the variable, then the object it refers to.
  XtTextCodeParser* hostVariable = &original.header;  // the host's variable that refers to its object
};

TEST_F(TextCodeParserTest, TheCallerGetsACopyOfTheHostsObject) {
  host.ScriptFor("创建青柚文本代码解析类对象").number = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&hostVariable));
  Bind();
  XtTextCodeParser* const variableBefore = hostVariable;
  {
    TextCodeParser parser = api.CreateTextCodeParser();
    EXPECT_FALSE(parser.IsOwnObject());
    EXPECT_EQ(hostVariable, variableBefore) << "the host's variable is never written";
    EXPECT_EQ(gCopies, 1);
    // 3 * 100 + 4 + 10000 for generation 1; the original, generation 0, would have answered 304.
    EXPECT_EQ(parser.Operation1(3, 4), 10304) << "a copy answers, not the original";
    EXPECT_EQ(parser.Operation2(5, 6), "op2:5,6");
    EXPECT_EQ(parser.Operation3(9, 4), 5);
    EXPECT_EQ(parser.Operation4(9, 4), 36);
    EXPECT_EQ(parser.Operation5("abc"), "parsed:abc");
    EXPECT_EQ(parser.Operation6(1), "") << "a null text is empty";
    // Copying the wrapper runs the host object's copy operation again, on the copy, which gives
    // generation 2 and hence 20000 below.
    TextCodeParser second(parser);
    EXPECT_EQ(gCopies, 2);
    EXPECT_EQ(second.Operation1(0, 0), 20000);
  }
  EXPECT_EQ(gDestroyed, 2) << "every copy is released through the object's own destroy";
  EXPECT_EQ(original.generation, 0);
}

TEST_F(TextCodeParserTest, WithoutAHostObjectThePluginsOwnObjectDoesNothing) {
  struct Case {
    const char* what;
    bool provide;
    bool nullVariable;
  };
  // The row without the function comes first, before any Bind in this loop.
  const Case cases[] = {{"the function is missing", false, false},
                        {"the host answers 0", true, false},
                        {"the host's variable holds null", true, true}};
  for (const Case& c : cases) {
    // The null row answers with a real address whose variable holds null; the other rows answer 0,
    // so the variable plays no part in them.
    hostVariable = c.nullVariable ? nullptr : &original.header;
    host.ScriptFor("创建青柚文本代码解析类对象").number =
        c.nullVariable ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(&hostVariable)) : 0;
    if (c.provide) {
      Bind();
    } else {
      api.Init(xt::hostapi::ApiDescription("{}"), xt::hostapi::PluginKey("key"));
    }
    TextCodeParser parser = api.CreateTextCodeParser();
    EXPECT_TRUE(parser.IsOwnObject()) << c.what;
    EXPECT_EQ(parser.Operation1(1, 2), 0) << c.what;
    EXPECT_EQ(parser.Operation2(1, 2), "") << c.what;
    EXPECT_EQ(parser.Operation3(1, 2), 0) << c.what;
    EXPECT_EQ(parser.Operation4(1, 2), 0) << c.what;
    // The one operation of the own object with a visible result: it hands its text back, where the
    // host's would put "parsed:" in front.
    EXPECT_EQ(parser.Operation5("echo me"), "echo me") << c.what;
    EXPECT_EQ(parser.Operation6(1), "") << c.what;
    TextCodeParser copy(parser);
    EXPECT_TRUE(copy.IsOwnObject()) << c.what;
  }
  EXPECT_EQ(gCopies, 0);
}

// Answers that cannot be a variable's address, and objects that cannot be one, are never read: the lowest and the
// top 64 KiB are never mapped, whatever the host says.
TEST_F(TextCodeParserTest, AnAddressOutsideTheBoundsIsNeverRead) {
  // Both edges of each range are covered: 65535 is the last address of the lowest 64 KiB, and
  // -65536, taken as an address, is the first of the top 64 KiB.
  const int64_t answers[] = {1, 4096, 65535, -1, -4096, -65536};
  Bind();
  for (int64_t answer : answers) {
    host.ScriptFor("创建青柚文本代码解析类对象").number = answer;
    TextCodeParser parser = api.CreateTextCodeParser();
    EXPECT_TRUE(parser.IsOwnObject()) << "the answer " << answer;
    EXPECT_EQ(parser.Operation5("echo me"), "echo me") << "the answer " << answer;
  }

  // Only the copy pointer differs from kTable, so the variable, object and table all pass and the
  // operation's address alone decides.
  XtTextCodeParserTable badCopy = kTable;
  badCopy.copy = reinterpret_cast<decltype(badCopy.copy)>(uintptr_t{1});
  HostParser withBadCopy{{&badCopy}, 0, {}};
  HostParser withBadTable{{reinterpret_cast<const XtTextCodeParserTable*>(uintptr_t{4096})}, 0, {}};
  struct Case {
    const char* what;
    XtTextCodeParser* object;
  };
  // Each of the last two rows gets one level deeper than the one before: a bad object address, a
  // bad table address in a readable object, a bad operation address in a readable table.
  const Case cases[] = {
      {"the variable holds 1", reinterpret_cast<XtTextCodeParser*>(uintptr_t{1})},
      {"the variable holds -1", reinterpret_cast<XtTextCodeParser*>(~uintptr_t{0})},
      {"the object's table is at 4096", &withBadTable.header},
      {"the copy operation is at 1", &withBadCopy.header},
  };
  // From here the answer itself is good; what lies behind it is varied through hostVariable.
  host.ScriptFor("创建青柚文本代码解析类对象").number = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&hostVariable));
  for (const Case& c : cases) {
    hostVariable = c.object;
    EXPECT_TRUE(api.CreateTextCodeParser().IsOwnObject()) << c.what;
  }
  EXPECT_EQ(gCopies, 0);
}

// A large-address-aware host's variables may lie at or above 0x80000000: such an address counts.
TEST_F(TextCodeParserTest, AVariableInTheTopHalfOfTheAddressSpaceCounts) {
  HighMemory memory;
  ASSERT_NE(memory.data(), nullptr);
  const auto address = reinterpret_cast<uintptr_t>(memory.data());
  // Compared as 64 bits, so the same check serves both pointer widths.
  ASSERT_GE(static_cast<uint64_t>(address), 0x80000000u);
  XtTextCodeParser* object = &original.header;
  // Turns the block into the host's variable by storing the object's address in it.
  std::memcpy(memory.data(), &object, sizeof object);
  // Going through the unsigned uintptr_t keeps a 32-bit address positive: 0x80000000 becomes
  // 2147483648, not a negative number.
  host.ScriptFor("创建青柚文本代码解析类对象").number = static_cast<int64_t>(address);
  Bind();
  TextCodeParser parser = api.CreateTextCodeParser();
  EXPECT_FALSE(parser.IsOwnObject());
  EXPECT_EQ(parser.Operation1(0, 0), 10000) << "a copy of the host's object";
}

TEST_F(TextCodeParserTest, AnObjectWithoutACopyOperationGivesTheOwnObject) {
  // kTable is const and shared by the other tests, so the pointer is cleared in a local copy.
  XtTextCodeParserTable partial = kTable;
  partial.copy = nullptr;
  original.header.table = &partial;
  host.ScriptFor("创建青柚文本代码解析类对象").number = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&hostVariable));
  Bind();
  EXPECT_TRUE(api.CreateTextCodeParser().IsOwnObject());
}

TEST_F(TextCodeParserTest, AssignmentReleasesTheObjectItReplaces) {
  host.ScriptFor("创建青柚文本代码解析类对象").number = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&hostVariable));
  Bind();
  TextCodeParser first = api.CreateTextCodeParser();
  TextCodeParser second = api.CreateTextCodeParser();
  // Afterwards first holds a copy of generation 2 and second still its own of generation 1, so
  // exactly one host object has been destroyed.
  first = second;  // first's copy is destroyed, second copied
  EXPECT_EQ(gDestroyed, 1);
  // Replaces a host copy with the plugin's own object. Since second is still alive, the count
  // rises only to 2.
  first = TextCodeParser();
  EXPECT_EQ(gDestroyed, 2);
  EXPECT_TRUE(first.IsOwnObject());
}

}  // namespace
}  // namespace xt::test
