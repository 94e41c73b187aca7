// The recording stand-ins, called in-process the way a plugin calls host functions: every row with its exact C
// signature, then the description, the answers, the stores through address arguments, the defaults and the notes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>

#include "contract/host_contract.h"
#include "host/display.h"
#include "host/record_layout.h"
#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "platform/array_block.h"
#include "platform/host_block.h"

namespace xt::host {
namespace {

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
  void TearDown() override { ResetStandIns(); }
};

// ---------------------------------------------------------------------------------------------------------------------
// Every row, called through its address with the C parameter list its kinds give (written here independently of the
// stand-ins' own expansion), with values that differ per position; the record must give each back in place.
// ---------------------------------------------------------------------------------------------------------------------

int32_t XT_HOST_CALL SomeRoutine(int64_t, int64_t) { return 0; }

char* HostText(const std::string& text) {
  auto* block = static_cast<char*>(platform::HostBlockAlloc(text.size() + 1));
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// Builds a byte block as the contract lays it out: the header, then the content directly behind
// it, in one allocation. Empty content gives a block with only a header and a length of 0, which
// is not the same as a null pointer.
XtBytesBlock* HostBytes(const std::string& content) {
  auto* block = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(sizeof(XtBytesBlock) + content.size()));
  block->one = 1;
  block->length = static_cast<int32_t>(content.size());
  std::memcpy(block + 1, content.data(), content.size());
  return block;
}

// The variables and buffers of one call, released afterwards.
struct Inputs {
  std::array<int32_t, kMaxArguments + 1> int32s{};
  std::array<int64_t, kMaxArguments + 1> int64s{};
  std::array<char*, kMaxArguments + 1> texts{};
  std::array<XtBytesBlock*, kMaxArguments + 1> blocks{};
  std::array<void*, kMaxArguments + 1> records{};
  std::array<void*, kMaxArguments + 1> arrays{};
  // These own the characters behind the pointers passed for Text and Bytes, which must outlive
  // both the call and the checks after it.
  std::array<std::string, kMaxArguments + 1> textArguments;
  std::array<std::string, kMaxArguments + 1> bytesArguments;
  ~Inputs() {
    for (char* text : texts) platform::HostBlockFree(text);
    for (XtBytesBlock* block : blocks) platform::HostBlockFree(block);
    for (void* array : arrays) platform::HostBlockFree(array);
  }
};

// A negative value too large for 32 bits that differs for each position, so a truncated or swapped
// argument shows up. For p = 1 it is -4294967296 - 7 = -4294967303.
int64_t Int64At(std::size_t p) { return -static_cast<int64_t>(0x100000000LL * p) - 7; }

// Makes the C parameters for one argument of kind K and keeps their storage in slot p of the
// inputs. The result is a tuple because a kind may need more than one parameter: Bytes gives a
// pointer and a length. CheckArgument expects exactly these values, so the two must change
// together.
template <ArgKind K>
auto Make(Inputs& in, std::size_t p) {
  if constexpr (K == ArgKind::Int32) {
    return std::tuple<int32_t>(1000 + static_cast<int32_t>(p));
  } else if constexpr (K == ArgKind::Bool) {
    return std::tuple<int32_t>(static_cast<int32_t>(p % 2));
  } else if constexpr (K == ArgKind::Int64) {
    return std::tuple<int64_t>(Int64At(p));
  } else if constexpr (K == ArgKind::Double) {
    // A quarter is exact in binary, so the recorded value can be compared for equality.
    return std::tuple<double>(p + 0.25);
  } else if constexpr (K == ArgKind::Text) {
    // The text contains a character outside ASCII, so it crosses the call as real code page 936
    // bytes. It is stored first because the pointer passed is the stored string's own.
    in.textArguments[p] = Utf8ToCp936("文" + std::to_string(p));
    return std::tuple<const char*>(in.textArguments[p].c_str());
  } else if constexpr (K == ArgKind::Bytes) {
    in.bytesArguments[p] = std::string("\0b", 2) + std::to_string(p);
    return std::tuple<const unsigned char*, int32_t>(
        reinterpret_cast<const unsigned char*>(in.bytesArguments[p].data()),
        static_cast<int32_t>(in.bytesArguments[p].size()));
  } else if constexpr (K == ArgKind::Int32Ref) {
    in.int32s[p] = 70 + static_cast<int32_t>(p);
    return std::tuple<int32_t*>(&in.int32s[p]);
  } else if constexpr (K == ArgKind::Int64Ref) {
    // Larger than 32 bits, so reading the variable at the wrong width gives another number.
    in.int64s[p] = 7000000000LL + static_cast<int64_t>(p);
    return std::tuple<int64_t*>(&in.int64s[p]);
  } else if constexpr (K == ArgKind::TextRef) {
    in.texts[p] = HostText("v" + std::to_string(p));
    return std::tuple<char**>(&in.texts[p]);
  } else if constexpr (K == ArgKind::BytesRef) {
    in.blocks[p] = HostBytes("xyz");
    return std::tuple<XtBytesBlock**>(&in.blocks[p]);
  } else if constexpr (K == ArgKind::RecordRef) {
    // The variable is left null, and CheckArgument expects a pointee of 0.
    return std::tuple<void**>(&in.records[p]);
  } else if constexpr (K == ArgKind::RecordArrayRef) {
    // An empty list is a real block without elements, not a null pointer.
    in.arrays[p] = platform::NewEmptyArrayBlock();
    return std::tuple<void**>(&in.arrays[p]);
  } else if constexpr (K == ArgKind::Int64ArrayRef) {
    // One dimension of two 8-byte elements, filled with p and -p, so 4 and -4 for p = 4.
    in.arrays[p] = platform::NewArrayBlock({2}, 8);
    int64_t values[] = {static_cast<int64_t>(p), -static_cast<int64_t>(p)};
    std::memcpy(platform::ArraySlots(in.arrays[p]), values, sizeof values);
    return std::tuple<void**>(&in.arrays[p]);
  } else {
    // A kind added later without a branch of its own stops the build here instead of being passed
    // as a routine.
    static_assert(K == ArgKind::Routine);
    return std::tuple<uintptr_t>(reinterpret_cast<uintptr_t>(&SomeRoutine));
  }
}

// The C return type for each result kind. The general template has no definition, so a result kind
// without a line below does not compile.
template <ResultKind R>
struct Returns;
template <> struct Returns<ResultKind::None> { using type = void; };
template <> struct Returns<ResultKind::Text> { using type = const char*; };
template <> struct Returns<ResultKind::Bool> { using type = int32_t; };
template <> struct Returns<ResultKind::Int32> { using type = int32_t; };
template <> struct Returns<ResultKind::Int64> { using type = int64_t; };
template <> struct Returns<ResultKind::Address> { using type = uintptr_t; };

template <typename R, typename Tuple>
struct FunctionOf;
// Unpacks the tuple of arguments into a function pointer type, with the plugin key in front and
// the host's calling convention. The key is not part of the tuple because every host function
// takes it first.
template <typename R, typename... A>
struct FunctionOf<R, std::tuple<A...>> {
  using type = R(XT_HOST_CALL*)(const char*, A...);
};

void CheckArgument(const RecordedArgument& arg, const Inputs& in, std::size_t p, const char* api) {
  SCOPED_TRACE(std::string(api) + " argument " + std::to_string(p));
  EXPECT_EQ(arg.position, p);
  EXPECT_EQ(arg.width, WireWidth(arg.shape.kind));
  switch (arg.shape.kind) {
    case ArgKind::Int32: EXPECT_EQ(arg.integer, 1000 + static_cast<int64_t>(p)); break;
    case ArgKind::Bool: EXPECT_EQ(arg.integer, static_cast<int64_t>(p % 2)); break;
    case ArgKind::Int64: EXPECT_EQ(arg.integer, Int64At(p)); break;
    case ArgKind::Double: EXPECT_EQ(arg.real, p + 0.25); break;
    case ArgKind::Text:
      // The content shows that the text was read properly, and the address shows that it is the
      // pointer the caller passed.
      EXPECT_EQ(arg.bytes, in.textArguments[p]);
      EXPECT_EQ(arg.address, reinterpret_cast<uintptr_t>(in.textArguments[p].c_str()));
      break;
    case ArgKind::Bytes:
      EXPECT_EQ(arg.bytes, in.bytesArguments[p]);
      EXPECT_EQ(arg.integer, static_cast<int64_t>(in.bytesArguments[p].size()));
      break;
    case ArgKind::Int32Ref:
      // The address is that of the variable, while referenced is the number found in it.
      EXPECT_EQ(arg.address, reinterpret_cast<uintptr_t>(&in.int32s[p]));
      EXPECT_EQ(arg.referenced, 70 + static_cast<int64_t>(p));
      break;
    case ArgKind::Int64Ref:
      EXPECT_EQ(arg.address, reinterpret_cast<uintptr_t>(&in.int64s[p]));
      EXPECT_EQ(arg.referenced, 7000000000LL + static_cast<int64_t>(p));
      break;
    case ArgKind::TextRef:
      // Here the pointee is the block the variable points to, and the bytes are the text read from
      // that block.
      EXPECT_EQ(arg.pointee, reinterpret_cast<uintptr_t>(in.texts[p]));
      EXPECT_EQ(arg.bytes, "v" + std::to_string(p));
      break;
    case ArgKind::BytesRef:
      EXPECT_EQ(arg.pointee, reinterpret_cast<uintptr_t>(in.blocks[p]));
      EXPECT_EQ(arg.bytes, "xyz");
      break;
    case ArgKind::RecordRef:
      EXPECT_EQ(arg.address, reinterpret_cast<uintptr_t>(&in.records[p]));
      EXPECT_EQ(arg.pointee, 0u);
      break;
    case ArgKind::RecordArrayRef:
      EXPECT_EQ(arg.pointee, reinterpret_cast<uintptr_t>(in.arrays[p]));
      EXPECT_EQ(arg.elements, 0u);
      // An array block without elements is well formed and must not be flagged.
      EXPECT_FALSE(arg.malformed);
      break;
    case ArgKind::Int64ArrayRef:
      EXPECT_EQ(arg.elements, 2u);
      EXPECT_EQ(arg.int64s, (std::vector<int64_t>{static_cast<int64_t>(p), -static_cast<int64_t>(p)}));
      break;
    case ArgKind::Routine:
      EXPECT_EQ(arg.address, reinterpret_cast<uintptr_t>(&SomeRoutine));
      break;
  }
}

template <std::size_t F, std::size_t... I>
void CallRow(std::index_sequence<I...>) {
  const HostFunction& row = kHostFunctions[F];
  Inputs in;
  // The order in which the Make calls run does not matter, since each writes only its own slot. A
  // row without arguments gives an empty tuple, and its function is called with the key alone.
  auto arguments = std::tuple_cat(Make<kHostFunctions[F].arguments[I].kind>(in, I + 1)...);
  using Result = typename Returns<kHostFunctions[F].result>::type;
  auto function = reinterpret_cast<typename FunctionOf<Result, decltype(arguments)>::type>(StandInAddress(F));
  std::string key = "key-" + std::to_string(F);
  // All rows run within one test without a reset between them, so earlier records must go before
  // exactly one can be expected.
  ClearRecordedCalls();
  // A void result cannot be kept in a variable, so those rows take a branch of their own.
  if constexpr (std::is_void_v<Result>) {
    std::apply([&](auto... a) { function(key.c_str(), a...); }, arguments);
  } else {
    Result result = std::apply([&](auto... a) { return function(key.c_str(), a...); }, arguments);
    if constexpr (std::is_pointer_v<Result>) {
      // No answer is scripted here, so a Text result must not be null even by default.
      EXPECT_NE(result, nullptr) << row.name;
    } else if constexpr (kHostFunctions[F].result == ResultKind::Bool) {
      EXPECT_TRUE(result == 0 || result == 1) << row.name;
    }
  }
  auto calls = RecordedCalls();
  // A fatal check leaves only this function, so the remaining rows are still called.
  ASSERT_EQ(calls.size(), 1u) << row.name;
  const RecordedCall& call = calls[0];
  EXPECT_EQ(call.function, F);
  EXPECT_EQ(call.apiName, row.name);
  EXPECT_EQ(call.key, key);
  EXPECT_TRUE(call.notes.empty()) << row.name << ": " << (call.notes.empty() ? "" : call.notes[0]);
  // The counts must agree before the arguments are indexed below.
  ASSERT_EQ(call.arguments.size(), row.count) << row.name;
  (CheckArgument(call.arguments[I], in, I + 1, row.name), ...);
}

// Expands to one CallRow after another in table order, each with as many indexes as its row has
// arguments. New rows in kHostFunctions are thus covered without a change here.
template <std::size_t... F>
void CallEveryRow(std::index_sequence<F...>) {
  (CallRow<F>(std::make_index_sequence<kHostFunctions[F].count>{}), ...);
}

TEST_F(StandInTest, EveryRowRecordsEachArgumentInPlaceWithItsWidth) {
  CallEveryRow(std::make_index_sequence<kHostFunctionCount>{});
}

// ---------------------------------------------------------------------------------------------------------------------
// The description
// ---------------------------------------------------------------------------------------------------------------------

nlohmann::ordered_json ParseDescription(const std::string& cp936) {
  // The description is in code page 936, while the JSON parser needs UTF-8. The ordered type keeps
  // the members as they were written, which the next test needs to match them with the table by
  // index.
  return nlohmann::ordered_json::parse(Cp936ToUtf8(cp936));
}

// The description must have one member for each row, in table order, with a nonzero address as an
// unsigned number.
TEST_F(StandInTest, DescriptionNamesEveryStandInByItsAddress) {
  auto json = ParseDescription(ApiDescription());
  ASSERT_EQ(json.size(), kHostFunctionCount);
  std::size_t f = 0;
  for (const auto& [name, value] : json.items()) {
    EXPECT_EQ(name, kHostFunctions[f].name);
    ASSERT_TRUE(value.is_number_unsigned()) << name;
    EXPECT_EQ(value.get<uint64_t>(), static_cast<uint64_t>(StandInAddress(f)));
    EXPECT_NE(StandInAddress(f), 0u);
    ++f;
  }
}

TEST_F(StandInTest, DescriptionLeavesOutAndReplacesChosenMembers) {
  DescriptionOptions options;
  // An unknown name to leave out has no effect, so only one member is missing below.
  options.leaveOut = {"发送群消息", "not a host function"};
  // The values are JSON source text: the quoted one becomes a String and the others are numbers.
  // 18446744073709551616 is one more than the largest unsigned 64-bit integer, so it is looked for
  // in the text below, as parsing would not keep it as an integer.
  options.values = {{"上传群图片", "\"12345\""}, {"输出日志", "18446744073709551616"}, {"取框架QQ", "0"}};
  std::string text = ApiDescription(options);
  auto json = ParseDescription(text);
  EXPECT_EQ(json.size(), kHostFunctionCount - 1);
  EXPECT_FALSE(json.contains("发送群消息"));
  EXPECT_EQ(json["上传群图片"], "12345");
  EXPECT_NE(Cp936ToUtf8(text).find("\"输出日志\":18446744073709551616"), std::string::npos);
  EXPECT_EQ(json["取框架QQ"], 0);
}

// ---------------------------------------------------------------------------------------------------------------------
// Answers and stores
// ---------------------------------------------------------------------------------------------------------------------

template <typename Function>
Function StandIn(const char* api) {
  // An unknown name fails the test here and gives a null function pointer.
  auto address = StandInAddress(api);
  EXPECT_TRUE(address.has_value()) << api;
  return reinterpret_cast<Function>(address.value_or(0));
}

using SendFriend = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int64_t*, int32_t*);
using SendGroup = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int32_t);
using UploadGroup = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, int32_t, const unsigned char*, int32_t);
using Plain = int32_t(XT_HOST_CALL*)(const char*);
using TextOnly = const char*(XT_HOST_CALL*)(const char*);
using Permission = int32_t(XT_HOST_CALL*)(const char*, const char*);
using WebLogin = int32_t(XT_HOST_CALL*)(const char*, int64_t, const char*, const char*, const char*, char**);
using Speech = const char*(XT_HOST_CALL*)(const char*, int64_t, const char*, XtBytesBlock**);
using FriendList = int32_t(XT_HOST_CALL*)(const char*, int64_t, void**);
using FriendQuery = int32_t(XT_HOST_CALL*)(const char*, int64_t, int64_t, void**);
using CreateGroup = const char*(XT_HOST_CALL*)(const char*, int64_t, void**, int64_t, int64_t*);
using Download = int32_t(XT_HOST_CALL*)(const char*, const char*, const char*, uintptr_t, const char*, int32_t);
using Parser = uintptr_t(XT_HOST_CALL*)(const char*);

TEST_F(StandInTest, DefaultsAreSensible) {
  // Zero lets a plugin go on: the test plugin gives an empty reply when this function returns
  // anything else.
  EXPECT_EQ(StandIn<Plain>("框架正在初始化")("k"), 0);
  EXPECT_EQ(StandIn<Plain>("框架是否为单Q")("k"), 1);
  EXPECT_EQ(StandIn<Permission>("api是否有权限")("k", "x"), 1);
  EXPECT_STREQ(StandIn<TextOnly>("取框架版本")("k"), "");
  SetPluginDataDirectory("data-dir/");
  // The directory comes back with its trailing slash, and the test plugin relies on that when it
  // appends a file name directly.
  EXPECT_STREQ(StandIn<TextOnly>("取插件数据目录")("k"), "data-dir/");

  const unsigned char picture[] = {1, 2, 3};
  // Copied into a string, because the pointer is only good until the same function answers again,
  // which it does below.
  std::string code = StandIn<UploadGroup>("上传群图片")("k", 1, 2, 0, picture, 3);
  EXPECT_EQ(code.rfind("[pic,hash=", 0), 0u) << code;
  // Only the length is compared, so the code must hold 16 characters after "hash=".
  EXPECT_EQ(code.size(), std::string("[pic,hash=0123456789ABCDEF]").size()) << code;
  // The account, the group and the flag all differ and the bytes are the same, so the code may
  // depend on nothing but the bytes.
  EXPECT_EQ(StandIn<UploadGroup>("上传群图片")("k", 3, 4, 1, picture, 3), code) << "the code follows the content";
  const unsigned char other[] = {1, 2, 4};
  EXPECT_NE(StandIn<UploadGroup>("上传群图片")("k", 1, 2, 0, other, 3), code);
}

// Checks the order in which the sources of an answer are asked. A queued answer is used once, a
// function may decline a call, and a standing answer serves whatever is left.
TEST_F(StandInTest, ScriptedResultsQueuedFirstThenTheFunctionThenStanding) {
  // The parts of an Answer are, in order, the text, the integer, the stores and the progress
  // calls.
  ASSERT_TRUE(SetAnswer("发送群消息", Answer{"standing", {}, {}, {}}));
  ASSERT_TRUE(QueueAnswer("发送群消息", Answer{"first", {}, {}, {}}));
  ASSERT_TRUE(QueueAnswer("发送群消息", Answer{"second", {}, {}, {}}));
  auto send = StandIn<SendGroup>("发送群消息");
  EXPECT_STREQ(send("k", 1, 2, "m", 0), "first");
  EXPECT_STREQ(send("k", 1, 2, "m", 0), "second");
  EXPECT_STREQ(send("k", 1, 2, "m", 0), "standing");
  ASSERT_TRUE(SetAnswerFunction("发送群消息", [](const RecordedCall& call) -> std::optional<Answer> {
    // Index 2 is the message: the recorded arguments leave out the key and are counted from 0
    // here, after the two accounts. Returning nothing passes the call on to the standing answer.
    if (call.arguments[2].bytes != "echo") return std::nullopt;
    return Answer{"echoed", {}, {}, {}};
  }));
  EXPECT_STREQ(send("k", 1, 2, "echo", 0), "echoed");
  EXPECT_STREQ(send("k", 1, 2, "other", 0), "standing");
  // Clears the function as well as the standing answer, since "echo" now gets the default empty
  // text.
  ClearAnswer("发送群消息");
  EXPECT_STREQ(send("k", 1, 2, "echo", 0), "");
  auto calls = RecordedCallsTo("发送群消息");
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_TRUE(calls[0].scripted);
  EXPECT_FALSE(calls[5].scripted);
}

// The pointer is read only after two other functions have answered, so one buffer shared by all
// functions would fail here.
TEST_F(StandInTest, TextResultStaysValidUntilTheSameFunctionAnswersAgain) {
  ASSERT_TRUE(SetAnswer("取框架版本", Answer{"version 1", {}, {}, {}}));
  const char* version = StandIn<TextOnly>("取框架版本")("k");
  StandIn<SendGroup>("发送群消息")("k", 1, 2, "m", 0);
  StandIn<TextOnly>("取框架QQ")("k");
  EXPECT_STREQ(version, "version 1");
}

TEST_F(StandInTest, StoresIntegersThroughOutVariables) {
  // One store goes by name and one by position. 1 << 40 shows that all 64 bits are written to
  // out1, and -3 that the sign survives in the 32-bit out2.
  ASSERT_TRUE(SetAnswer("发送好友消息", Answer{"ok", {}, {{"out1", OutValue::Integer(1LL << 40)}, {"#5", OutValue::Integer(-3)}}, {}}));
  int64_t out1 = 0;
  int32_t out2 = 0;
  EXPECT_STREQ(StandIn<SendFriend>("发送好友消息")("k", 1, 2, "hi", &out1, &out2), "ok");
  EXPECT_EQ(out1, 1LL << 40);
  EXPECT_EQ(out2, -3);
  auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].stored.size(), 2u);
}

TEST_F(StandInTest, StoringATextReleasesTheOldOne) {
  ASSERT_TRUE(SetAnswer("登录网页取ck", Answer{{}, 1, {{"out", OutValue::Text("cookie=1")}}, {}}));
  char* variable = HostText("old");
  EXPECT_EQ(StandIn<WebLogin>("登录网页取ck")("k", 1, "a", "b", "c", &variable), 1);
  ASSERT_NE(variable, nullptr);
  EXPECT_STREQ(variable, "cookie=1");
  platform::HostBlockFree(variable);  // the caller owns what the host stored; the old block the host released
}

TEST_F(StandInTest, StoringBytesReleasesTheOldBlock) {
  // Seven bytes: five characters, a zero and a one. The explicit length keeps the part from the
  // zero on.
  ASSERT_TRUE(SetAnswer("文字转语音", Answer{"done", {}, {{"out", OutValue::Bytes(std::string("#!AMR\0\1", 7))}}, {}}));
  XtBytesBlock* voice = HostBytes("");
  EXPECT_STREQ(StandIn<Speech>("文字转语音")("k", 1, "hello", &voice), "done");
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->one, 1);
  ASSERT_EQ(voice->length, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(voice + 1), 7), std::string("#!AMR\0\1", 7));
  platform::HostBlockFree(voice);
}

TEST_F(StandInTest, StoresRecordArraysTheCallerCanRelease) {
  RecordValue first;
  // The fields need not be given in order of offset. The Int64 at 4 lies in the plain run between
  // the texts at 0 and 12, where a known kind accepts values it has no text for.
  first.fields = {{0, FieldKind::Text, 0, "alice", {}}, {56, FieldKind::TextArray, 0, {}, {"a", "b"}}, {4, FieldKind::Int64, 42, {}, {}}};
  RecordValue second;
  second.fields = {{64, FieldKind::Text, 0, "bob", {}}};
  // The result 2 is scripted by itself and does not come from the number of records, so the two
  // must be kept in step by hand.
  ASSERT_TRUE(SetAnswer("取好友列表", Answer{{}, 2, {{"records", OutValue::Records({first, second})}}, {}}));
  void* array = platform::NewEmptyArrayBlock();  // what a caller passes after emptying its list
  EXPECT_EQ(StandIn<FriendList>("取好友列表")("k", 1, &array), 2);
  ASSERT_EQ(platform::ArrayElementCount(array), 2u);
  void* alice = platform::ArrayPointerAt(array, 0);
  EXPECT_EQ(ReadKnownText(RecordKind::FriendInfo, alice, 0), "alice");
  EXPECT_EQ(ReadKnownText(RecordKind::FriendInfo, alice, 12), "");
  EXPECT_EQ(ReadKnownText(RecordKind::FriendInfo, platform::ArrayPointerAt(array, 1), 64), "bob");
  // The caller empties the list as the contract says; the sanitizers see any leak or double release.
  ReleaseRecordArray(RecordKind::FriendInfo, array);
}

TEST_F(StandInTest, StoresOneRecordAndInt64Arrays) {
  RecordValue info;
  info.fields = {{12, FieldKind::Text, 0, "nick", {}}};
  ASSERT_TRUE(SetAnswer("查询好友信息", Answer{{}, 1, {{"out", OutValue::Record(info)}}, {}}));
  // The variable starts out null, so there is no earlier record to release.
  void* record = nullptr;
  EXPECT_EQ(StandIn<FriendQuery>("查询好友信息")("k", 1, 2, &record), 1);
  EXPECT_EQ(ReadKnownText(RecordKind::FriendInfo, record, 12), "nick");
  ReleaseRecord(RecordKind::FriendInfo, record);

  ASSERT_TRUE(SetAnswer("创建群聊", Answer{"made", {}, {{"out", OutValue::Integer(777)}, {"friends", OutValue::Int64Array({5, 6, 7})}}, {}}));
  void* friends = platform::NewArrayBlock({1}, 8);
  int64_t out = 0;
  EXPECT_STREQ(StandIn<CreateGroup>("创建群聊")("k", 1, &friends, 0, &out), "made");
  EXPECT_EQ(out, 777);
  ASSERT_EQ(platform::ArrayElementCount(friends), 3u);
  int64_t third = 0;
  // The third element starts at byte 16, after two of 8 bytes each.
  std::memcpy(&third, platform::ArraySlots(friends) + 16, 8);
  EXPECT_EQ(third, 7);
  platform::HostBlockFree(friends);
}

// An answer is checked against the function's row when it is set, so a mistake shows up before any
// call is made.
TEST_F(StandInTest, RefusesAnswersThatDoNotFitTheRow) {
  struct Case {
    const char* api;
    Answer answer;
    const char* error;
  };
  // "#3" of 发送好友消息 is the message, a plain Text with no variable to store into, and "#9" lies
  // beyond its five arguments. out1 does take a store, but an integer and not a text.
  const Case cases[] = {
      {"no such function", {}, "is not a host API function"},
      {"发送好友消息", Answer{{}, {}, {{"records", OutValue::Integer(1)}}, {}}, "has no argument \"records\""},
      {"发送好友消息", Answer{{}, {}, {{"#3", OutValue::Integer(1)}}, {}}, "cannot hold that value"},
      {"发送好友消息", Answer{{}, {}, {{"out1", OutValue::Text("x")}}, {}}, "cannot hold that value"},
      {"发送好友消息", Answer{{}, {}, {{"#9", OutValue::Integer(1)}}, {}}, "has no argument \"#9\""},
      {"发送群消息", Answer{{}, {}, {}, {{1, 2}}}, "takes no routine"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SetAnswer(c.api, c.answer, &error)) << c.api;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Global because the routine is a plain C function pointer and cannot carry any state.
// ResetStandIns knows nothing of it, so the test clears it itself.
std::vector<std::pair<int64_t, int64_t>> gProgressSeen;
int32_t XT_HOST_CALL RecordProgress(int64_t received, int64_t total) {
  gProgressSeen.emplace_back(received, total);
  return 0;
}

TEST_F(StandInTest, CallsTheCallersProgressRoutine) {
  gProgressSeen.clear();
  XtFileDownloadRoutine pointer = &RecordProgress;
  ASSERT_TRUE(SetAnswer("置文件下载", Answer{{}, 9, {}, {{0, -1}, {5, 5}}}));
  // The routine has been called for every scripted pair by the time the download function returns,
  // so the list can be checked at once.
  EXPECT_EQ(StandIn<Download>("置文件下载")("k", "u", "p", reinterpret_cast<uintptr_t>(pointer), "", 0), 9);
  EXPECT_EQ(gProgressSeen, (std::vector<std::pair<int64_t, int64_t>>{{0, -1}, {5, 5}}));
  EXPECT_EQ(StandIn<Download>("置文件下载")("k", "u", "p", 0, "", 0), 9) << "no routine given: nothing to call";
}

TEST_F(StandInTest, NotesWhatACallerGotWrong) {
  SetExpectedKey("the key");
  StandIn<SendGroup>("发送群消息")("the key", 1, 2, nullptr, 0);
  StandIn<SendGroup>("发送群消息")("another key", 1, 2, "m", 0);
  // The negative length and the null address with a positive length are separate mistakes, and
  // each has a note of its own.
  StandIn<UploadGroup>("上传群图片")("the key", 1, 2, 0, nullptr, -5);
  StandIn<UploadGroup>("上传群图片")("the key", 1, 2, 0, nullptr, 4);
  StandIn<SendFriend>("发送好友消息")("the key", 1, 2, "m", nullptr, nullptr);
  auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 5u);
  // Looks for part of a note among all notes of the call, so neither the full wording nor the
  // number of notes is fixed.
  auto noted = [](const RecordedCall& call, const char* text) {
    for (const std::string& note : call.notes) {
      if (note.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(noted(calls[0], "a Text passed as a null pointer"));
  EXPECT_TRUE(calls[0].keyMatches);
  EXPECT_FALSE(calls[1].keyMatches);
  EXPECT_TRUE(noted(calls[1], "not the one the host gave"));
  EXPECT_TRUE(noted(calls[2], "negative length -5"));
  EXPECT_TRUE(noted(calls[3], "4 bytes at address 0"));
  EXPECT_TRUE(noted(calls[4], "the address of a variable is 0"));
}

// A secret can leave in three ways, and each is tried once: as a result (skey), as an argument
// (password) and as a text stored through an address (cookie).
TEST_F(StandInTest, PrintedCallsMaskTheKeyAndSecrets) {
  ASSERT_TRUE(SetAnswer("获取skey", Answer{"SKEY-VALUE", {}, {}, {}}));
  ASSERT_TRUE(SetAnswer("登录网页取ck", Answer{{}, 1, {{"out", OutValue::Text("COOKIE-VALUE")}}, {}}));
  auto skey = StandIn<const char*(XT_HOST_CALL*)(const char*, int64_t)>("获取skey");
  skey("PLUGIN-KEY", 1);
  auto password = StandIn<int32_t(XT_HOST_CALL*)(const char*, int64_t, const char*)>("修改指定QQ缓存密码");
  password("PLUGIN-KEY", 1, "PASSWORD-VALUE");
  char* cookie = nullptr;
  StandIn<WebLogin>("登录网页取ck")("PLUGIN-KEY", 1, "a", "b", "c", &cookie);
  // The stored cookie belongs to the caller and is released here. The recorded call does not need
  // the block.
  platform::HostBlockFree(cookie);
  for (const RecordedCall& call : RecordedCalls()) {
    EXPECT_EQ(call.key, "PLUGIN-KEY") << "the raw key stays available to tests";
    // Both printed forms are checked for every value, so masking added to only one of them fails.
    for (const std::string& printed : {DescribeCall(call), CallAsJsonLine(call)}) {
      EXPECT_EQ(printed.find("PLUGIN-KEY"), std::string::npos) << printed;
      EXPECT_EQ(printed.find("SKEY-VALUE"), std::string::npos) << printed;
      EXPECT_EQ(printed.find("PASSWORD-VALUE"), std::string::npos) << printed;
      EXPECT_EQ(printed.find("COOKIE-VALUE"), std::string::npos) << printed;
      EXPECT_NE(printed.find("***"), std::string::npos) << printed;
    }
  }
}

TEST_F(StandInTest, DisplayShowsCodePage936TextsAsUtf8) {
  StandIn<SendGroup>("发送群消息")("k", 10001, 20002, Utf8ToCp936("星糖\n\"x\"").c_str(), 0);
  auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The line break and the quotes are escaped to keep a call on one line, and the last argument,
  // passed as 0, is shown as false because its kind is Bool.
  EXPECT_EQ(DescribeCall(calls[0]),
            "发送群消息(key=***, account=10001, group=20002, message=\"星糖\\n\\\"x\\\"\", flag=false) -> \"\"");
  auto json = nlohmann::json::parse(CallAsJsonLine(calls[0]));
  EXPECT_EQ(json["api"], "发送群消息");
  // Parsing undoes the escapes, so the original text must come back. The key is not among the
  // arguments, so index 2 is the message and index 0 the 8-byte account.
  EXPECT_EQ(json["arguments"][2]["value"], "星糖\n\"x\"");
  EXPECT_EQ(json["arguments"][0]["width"], 8);
}

TEST_F(StandInTest, TextCodeParserIsAHostObjectWithRecordedOperations) {
  uintptr_t variable = StandIn<Parser>("创建青柚文本代码解析类对象")("k");
  ASSERT_NE(variable, 0u);
  // The function returns the address of a variable that holds the object, not the object itself,
  // so one more step is needed to reach it.
  const XtTextCodeParser* original = *reinterpret_cast<XtTextCodeParser* const*>(variable);
  ASSERT_NE(original, nullptr);
  XtTextCodeParser* copy = original->table->copy(original);
  // Counts only copies: the host's own object exists as well and is not included.
  EXPECT_EQ(LiveTextCodeParserCopies(), 1);
  // The results differ between the operations for the same inputs, so two swapped entries in the
  // function table would be noticed.
  EXPECT_EQ(copy->table->operation1(copy, 2, 3), 5);
  EXPECT_STREQ(copy->table->operation2(copy, 2, 3), "host:2,3");
  EXPECT_EQ(copy->table->operation3(copy, 2, 3), -1);
  EXPECT_EQ(copy->table->operation4(copy, 2, 3), 6);
  EXPECT_STREQ(copy->table->operation5(copy, "abc"), "host:abc");
  EXPECT_STREQ(copy->table->operation6(copy, 7), "host:7");
  copy->table->destroy(copy);
  EXPECT_EQ(LiveTextCodeParserCopies(), 0);
  original->table->destroy(const_cast<XtTextCodeParser*>(original));  // not the caller's: noted, not released
  auto calls = RecordedCalls();
  // The creation, the copy, six operations and two destroys make ten calls. Operation5 is
  // therefore at index 6, and the destroy of the original comes last at index 9.
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[1].apiName, "TextCodeParser.copy");
  EXPECT_EQ(calls[6].apiName, "TextCodeParser.operation5");
  // The object an operation is called on is not recorded as an argument, so index 0 is the text.
  EXPECT_EQ(calls[6].arguments.at(0).bytes, "abc");
  ASSERT_EQ(calls[9].notes.size(), 1u);
  EXPECT_NE(calls[9].notes[0].find("host's own object"), std::string::npos);
}

TEST_F(StandInTest, ObserverSeesEveryCallAfterItsAnswer) {
  std::vector<std::string> seen;
  // The observer holds a reference to a local variable, so it must be removed before the test
  // ends.
  SetCallObserver([&](const RecordedCall& call) { seen.push_back(call.apiName + "=" + call.resultText); });
  ASSERT_TRUE(SetAnswer("取框架QQ", Answer{"10001", {}, {}, {}}));
  StandIn<TextOnly>("取框架QQ")("k");
  StandIn<TextOnly>("取框架版本")("k");
  SetCallObserver(nullptr);
  StandIn<TextOnly>("取框架QQ")("k");
  // The result is already filled in when the observer runs, including the empty default of the
  // function without an answer. The last call is missing because the observer was gone by then.
  EXPECT_EQ(seen, (std::vector<std::string>{"取框架QQ=10001", "取框架版本="}));
}

}  // namespace
}  // namespace xt::host
