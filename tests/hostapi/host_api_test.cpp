// The call mechanism: binding, lookup, argument kinds, result kinds, variables and scratch variables, the thunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host_block.h"
#include "tests/hostapi/host_api_fixture.h"

namespace xt::test {
namespace {

using hostapi::HostApi;

// ---------------------------------------------------------------------------------------------------------------------
// Binding and lookup
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, BeforeInitNothingIsReachable) {
  // Provide only adds the function to the fake host's description. Without Bind the api has not
  // been given that description, so the lookup gives 0 and the call returns an empty Text.
  host.Provide<"发送群消息", T, L, L, T, I>();
  EXPECT_EQ(api.AddressOf(u"发送群消息"), 0u);
  EXPECT_EQ(api.SendGroupMessage(1, 2, "x"), "");
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(HostApiTest, EveryCallPassesThePluginKeyFirst) {
  host.Provide<"发送群消息", T, L, L, T, I>();
  host.ScriptFor("发送群消息").text = "sent";
  Bind("key-1");
  EXPECT_EQ(api.SendGroupMessage(10001, 20002, "hello"), "sent");
  WireCall call = OnlyCall(host, "发送群消息");
  // KindsOf skips the PluginKey, which sits at index 0. The assertion stops the test here if the
  // arguments are fewer, before they are read by index.
  ASSERT_EQ(KindsOf(call), "LLTI");
  EXPECT_EQ(call[0].text, "key-1");
  EXPECT_EQ(call[1].integer, 10001);
  EXPECT_EQ(call[2].integer, 20002);
  EXPECT_EQ(call[3].text, "hello");
  EXPECT_EQ(call[4].integer, 0) << "the flag left out is passed as 0";
}

TEST_F(HostApiTest, ASecondInitReplacesTheKeyAndTheDescription) {
  host.Provide<"发送群消息", T, L, L, T, I>();
  Bind("first");
  api.SendGroupMessage(1, 2, "a");
  // "{}" is a valid description that names nothing. The key "second" therefore reaches no host
  // function, and the log below goes from "first" straight to "third".
  api.Init(xt::hostapi::ApiDescription("{}"), xt::hostapi::PluginKey("second"));
  EXPECT_EQ(api.SendGroupMessage(1, 2, "b"), "") << "the new description lacks the function";
  Bind("third");
  api.SendGroupMessage(1, 2, "c");
  std::vector<WireCall> calls = host.CallsOf("发送群消息");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][0].text, "first");
  EXPECT_EQ(calls[1][0].text, "third");
}

TEST_F(HostApiTest, InitWithEmptyArgumentsReachesNothing) {
  api.Init(xt::hostapi::ApiDescription(), xt::hostapi::PluginKey());
  // With no description there is no function to ask, and the flag stays 0.
  EXPECT_EQ(api.HostInitialising(), 0);
  EXPECT_EQ(api.AddressOf(u"输出日志"), 0u);
}

TEST_F(HostApiTest, AStringOfDigitsIsAnAddressToo) {
  host.Provide<"发送群消息", T, L, L, T, I>();
  uintptr_t address = 0;
  {
    Bind();
    // The real address of the recording function is read back through a numeric member, then
    // described again as a quoted string. The last check makes a call through it, which shows that
    // the parsed value is usable and not merely equal.
    address = api.AddressOf(u"发送群消息");
  }
  host.Describe("发送群消息", "\"" + std::to_string(address) + "\"");
  Bind();
  EXPECT_EQ(api.AddressOf(u"发送群消息"), address);
  api.SendGroupMessage(1, 2, "x");
  EXPECT_EQ(host.CallsOf("发送群消息").size(), 1u);
}

TEST_F(HostApiTest, AddressesKeepTheirFullWidthOn64BitAndTheLow32BitsOn32Bit) {
  struct Case {
    const char* value;
    uint64_t expected64;
    uint32_t expected32;
  };
  // A 32-bit build keeps the value modulo 2^32, so 4294971000 becomes 4294971000 - 4294967296 =
  // 3704. Values that are not plain numbers convert too: a string gives its leading digits, true
  // gives 1, and null or an object gives 0.
  const Case cases[] = {
      {"4294971000", 4294971000u, 3704u},              // 0x1_0000_0E78
      {"81985529216486895", 0x0123456789ABCDEFu, 0x89ABCDEFu},
      {"2147483648", 0x80000000u, 0x80000000u},        // a large-address-aware host
      {"-1", 0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFu},
      {"\"12abc\"", 12u, 12u},
      {"true", 1u, 1u},
      {"null", 0u, 0u},
      {"{}", 0u, 0u},
  };
  for (const Case& c : cases) {
    // Describe overwrites the member of the previous round, and Bind has to follow it because the
    // api sees a new description only through Init. AddressOf only looks the address up, so these
    // made-up numbers are never called.
    host.Describe("输出日志", c.value);
    Bind();
    uintptr_t expected = sizeof(uintptr_t) == 8 ? static_cast<uintptr_t>(c.expected64) : c.expected32;
    EXPECT_EQ(api.AddressOf(u"输出日志"), expected) << c.value;
  }
}

TEST_F(HostApiTest, TheHostStillStartingUpClosesTheDescription) {
  host.Provide<"框架正在初始化", I>();
  host.Provide<"发送群消息", T, L, L, T, I>();
  host.ScriptFor("框架正在初始化").number = 1;
  Bind("starting");
  // HostInitialising reads a stored flag and does not ask the host. Init does the asking, which is
  // why two Binds and two reads leave two recorded calls by the end of the test.
  EXPECT_EQ(api.HostInitialising(), 1);
  EXPECT_EQ(api.SendGroupMessage(1, 2, "x"), "");
  EXPECT_TRUE(host.CallsOf("发送群消息").empty());
  WireCall asked = OnlyCall(host, "框架正在初始化");
  EXPECT_EQ(asked.size(), 1u) << "the PluginKey is its only argument";
  EXPECT_EQ(asked[0].text, "starting");

  // A later Init parses and asks again; the flag is never cleared.
  host.ScriptFor("框架正在初始化").number = 0;
  Bind("started");
  EXPECT_EQ(api.HostInitialising(), 1);
  api.SendGroupMessage(1, 2, "y");
  // The message gets through although the flag still reads 1: what is reachable follows the answer
  // to the latest Init, not the flag.
  EXPECT_EQ(host.CallsOf("发送群消息").size(), 1u);
  EXPECT_EQ(host.CallsOf("框架正在初始化").size(), 2u);
}

TEST_F(HostApiTest, ACopySharesTheBindingItWasMadeWith) {
  host.Provide<"发送群消息", T, L, L, T, I>();
  Bind("original");
  // The copy is taken between the two bindings. Rebinding api must not reach into it, so the copy
  // still finds the function and sends "original", while api itself has lost the function.
  HostApi copy(api);
  api.Init(xt::hostapi::ApiDescription("{}"), xt::hostapi::PluginKey("rebound"));
  copy.SendGroupMessage(1, 2, "x");
  WireCall call = OnlyCall(host, "发送群消息");
  EXPECT_EQ(call[0].text, "original");
  EXPECT_EQ(api.SendGroupMessage(1, 2, "x"), "");
}

TEST_F(HostApiTest, AHostFunctionMayCallBackAndRebindWhileItRuns) {
  // A host that calls into the plugin from inside a host function: the inner calls run on the same thread, one of
  // them binds again, and the outer call's key must stay valid until it returns.
  host.Provide<"发送群消息", T, L, L, T, I>();
  host.Provide<"取框架版本", T>();
  host.ScriptFor("取框架版本").text = "9.9";
  std::string keyAfterRebind;
  // Record releases its mutex before it runs this hook. The nested calls and Description lock the
  // same mutex, which is not recursive, so holding it here would deadlock.
  host.ScriptFor("发送群消息").during = [&](const WireCall& call) {
    EXPECT_EQ(api.GetFrameworkVersion(), "9.9");
    api.Init(xt::hostapi::ApiDescription(host.Description()), xt::hostapi::PluginKey("inner-key"));
    EXPECT_EQ(api.GetFrameworkVersion(), "9.9");
    // The raw pointer is read after the rebind on purpose. call[0].text was copied when the call
    // arrived and would hold "outer-key" even if the key's storage had been freed meanwhile.
    keyAfterRebind = static_cast<const char*>(call[0].pointer);  // the outer call's key, still alive
  };
  Bind("outer-key");
  api.SendGroupMessage(1, 2, "x");
  EXPECT_EQ(keyAfterRebind, "outer-key");
  std::vector<WireCall> inner = host.CallsOf("取框架版本");
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0][0].text, "outer-key");
  EXPECT_EQ(inner[1][0].text, "inner-key");
}

// ---------------------------------------------------------------------------------------------------------------------
// Result kinds
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, AMissingFunctionGivesTheEmptyValueOfEachResultKind) {
  // Nothing was provided, so this binds to "{}": the api is initialised, but each lookup fails.
  // Each result kind has its own empty value, and none of these calls may reach the host.
  Bind();
  EXPECT_EQ(api.SendGroupMessage(1, 2, "x"), "");       // Text
  EXPECT_FALSE(api.SetAdministrator(1, 2, 3, true));    // bool
  EXPECT_EQ(api.RequestSsoSequence(1), 0);              // int32
  EXPECT_EQ(api.IsMuted(1, 2), 0);                      // int64
  api.CallFriend(1, 2);                                 // none
  EXPECT_TRUE(api.CreateTextCodeParser().IsOwnObject());  // object
  EXPECT_TRUE(api.VoiceToMp3("missing.silk").empty());  // Bytes
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(HostApiTest, ResultsConvertAsTheirKindSays) {
  host.Provide<"修改昵称", I, L, T>();
  host.Provide<"请求ssoseq", I, L>();
  host.Provide<"是否被禁言", L, L, L>();
  host.Provide<"打好友电话", void, L, L>();
  Bind();
  // The host returns its bool as an int32, so 2 tells a test for non-zero apart from a comparison
  // with 1.
  host.ScriptFor("修改昵称").number = 2;
  EXPECT_TRUE(api.SetNickname(1, "n")) << "any non-zero value is true";
  host.ScriptFor("修改昵称").number = 0;
  EXPECT_FALSE(api.SetNickname(1, "n"));
  host.ScriptFor("请求ssoseq").number = -7;
  EXPECT_EQ(api.RequestSsoSequence(1), -7);
  // The value needs 41 bits, so a result cut to 32 bits would not compare equal.
  host.ScriptFor("是否被禁言").number = 0x123456789AB;
  EXPECT_EQ(api.IsMuted(1, 2), 0x123456789AB);
  api.CallFriend(5, 6);
  // A function without a result can be checked only by the call it leaves in the log.
  EXPECT_EQ(KindsOf(OnlyCall(host, "打好友电话")), "LL");
}

TEST_F(HostApiTest, ATextResultIsCopiedAtOnceAndNullIsEmpty) {
  host.Provide<"取框架版本", T>();
  Bind();
  host.ScriptFor("取框架版本").text = "1.2.3";
  Text version = api.GetFrameworkVersion();
  host.ScriptFor("取框架版本").text = "changed";
  // Record writes "changed" into the same per-name buffer that backed the first result. A Text
  // that had kept the host's pointer instead of copying the characters would now show the new
  // text.
  api.GetFrameworkVersion();  // the host reuses its buffer
  EXPECT_EQ(version, "1.2.3");
  host.ScriptFor("取框架版本").returnNull = true;
  EXPECT_EQ(api.GetFrameworkVersion(), "");
}

// ---------------------------------------------------------------------------------------------------------------------
// Argument kinds
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, EmptyTextsReachTheHostAsEmptyStringsNeverNull) {
  host.Provide<"发送群消息", T, L, L, T, I>();
  Bind();
  api.SendGroupMessage(1, 2, "");
  api.SendGroupMessage(1, 2, Text());
  api.SendGroupMessage(1, 2, static_cast<const char*>(nullptr));
  for (const WireCall& call : host.CallsOf("发送群消息")) {
    ASSERT_EQ(call[3].kind, 'T');
    // The recorder stores "<null>" as the text of a null pointer. Checking the pointer as well
    // makes plain which of the two the host received.
    EXPECT_NE(call[3].pointer, nullptr);
    EXPECT_EQ(call[3].text, "");
  }
}

TEST_F(HostApiTest, TextArgumentsTakeTextsStringsAndLiterals) {
  host.Provide<"取卡片消息代码", T, T>();
  Bind();
  std::string owned = "from a string";
  api.GetCardMessageCode(Text("from a Text"));
  api.GetCardMessageCode(owned);
  api.GetCardMessageCode("from a literal");
  std::vector<WireCall> calls = host.CallsOf("取卡片消息代码");
  // Calls are logged in the order they were made, so index 0 is the Text, 1 the string and 2 the
  // literal.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0][1].text, "from a Text");
  EXPECT_EQ(calls[1][1].text, "from a string");
  EXPECT_EQ(calls[2][1].text, "from a literal");
}

TEST_F(HostApiTest, BytesReachTheHostAsAddressAndLength) {
  host.Provide<"上传头像", T, L, P, I>();
  Bind();
  // The explicit length of 9 carries the data past the embedded zero byte; measured as a C string
  // the literal would end after 4 bytes.
  Bytes picture(std::string_view("\x89PNG\0data", 9));
  api.UploadAvatar(1, picture);
  api.UploadAvatar(1, Bytes());
  std::vector<WireCall> calls = host.CallsOf("上传头像");
  ASSERT_EQ(calls.size(), 2u) << "empty Bytes are still passed";
  // One Bytes argument becomes two on the wire, a pointer and an int32 length. The pointer equals
  // picture.data(), so the host reads the caller's own storage and no copy is made for the call.
  EXPECT_EQ(calls[0][2].pointer, picture.data());
  EXPECT_EQ(calls[0][3].integer, 9);
  EXPECT_EQ(calls[1][2].pointer, nullptr);
  EXPECT_EQ(calls[1][3].integer, 0);
}

TEST_F(HostApiTest, NumbersBoolsAndRealsKeepTheirWidths) {
  host.Provide<"设置位置共享", I, L, L, D, D, I>();
  Bind();
  // The group number has 1 in its low half, so a cut to 32 bits would arrive as 1, and -1 checks
  // the sign. Both reals are exact in binary, which allows plain equality below.
  api.SetLocationSharing(-1, 0x7FFFFFFF00000001LL, 31.25, -121.5, true);
  WireCall call = OnlyCall(host, "设置位置共享");
  ASSERT_EQ(KindsOf(call), "LLDDI");
  EXPECT_EQ(call[1].integer, -1);
  EXPECT_EQ(call[2].integer, 0x7FFFFFFF00000001LL);
  EXPECT_EQ(call[3].real, 31.25);
  EXPECT_EQ(call[4].real, -121.5);
  EXPECT_EQ(call[5].integer, 1);
}

// Only its address matters: the recording function stores the pointer and does not call it.
int32_t XT_HOST_CALL DownloadProgress(int64_t, int64_t) { return 0; }

TEST_F(HostApiTest, ARoutineIsPassedAtPointerWidth) {
  host.Provide<"置文件下载", I, T, T, P, T, I>();
  Bind();
  XtFileDownloadRoutine routine = &DownloadProgress;
  api.SetFileDownload("url", "path", routine);
  api.SetFileDownload("url", "path");
  std::vector<WireCall> calls = host.CallsOf("置文件下载");
  ASSERT_EQ(calls.size(), 2u);
  // Index 3 follows the key, the URL and the path.
  EXPECT_EQ(calls[0][3].pointer, reinterpret_cast<void*>(routine));
  EXPECT_EQ(calls[1][3].pointer, nullptr) << "left out, the routine is 0";
}

// ---------------------------------------------------------------------------------------------------------------------
// Variables passed by address
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, LeftOutOutValuesGetScratchVariablesTheHostMayWrite) {
  host.Provide<"发送好友消息", T, L, L, T, P, P>();
  host.ScriptFor("发送好友消息").during = [](const WireCall& call) {
    // A failed ASSERT returns from this lambda only, which skips the stores below and so avoids
    // writing through a null pointer.
    ASSERT_NE(call[4].pointer, nullptr);
    ASSERT_NE(call[5].pointer, nullptr);
    // The two variables must be separate, or the 8-byte store and the 4-byte store would overwrite
    // each other.
    EXPECT_NE(call[4].pointer, call[5].pointer);
    *static_cast<int64_t*>(call[4].pointer) = 0x1122334455667788LL;
    *static_cast<int32_t*>(call[5].pointer) = 42;
  };
  Bind();
  // This call passes no variables, yet the hook still writes 8 and 4 bytes, so the operation has
  // to supply storage of its own. The second call checks that given variables receive the same
  // stores directly.
  api.SendFriendMessage(1, 2, "left out");
  int64_t sequence = 0;
  int32_t time = 0;
  api.SendFriendMessage(1, 2, "given", &sequence, &time);
  EXPECT_EQ(sequence, 0x1122334455667788LL);
  EXPECT_EQ(time, 42);
}

TEST_F(HostApiTest, AMissingFunctionLeavesVariablesUntouched) {
  Bind();
  // The starting values differ from the defaults, so an operation that cleared its variables
  // before finding the function missing would be noticed.
  Text recognised("old");
  int64_t created = 77;
  hostapi::Int64Array friends{1, 2};
  EXPECT_FALSE(api.RecognizeImageText(1, "picture", recognised));
  EXPECT_EQ(api.CreateGroup(1, friends, 0, created), "");
  EXPECT_EQ(recognised, "old");
  EXPECT_EQ(created, 77);
  EXPECT_EQ(friends.size(), 2u);
}

// The host replaces a Text variable as the contract says: it releases the old block and stores a new one.
void ReplaceText(void* variable, const char* replacement) {
  // The wire passes the address of the variable, and the variable holds a pointer to the block,
  // hence the double pointer. The slot may hold null, as it does for an empty Text, and the tests
  // below pass it to HostBlockFree all the same.
  auto* slot = static_cast<char**>(variable);
  platform::HostBlockFree(*slot);
  *slot = static_cast<char*>(platform::HostBlockAlloc(std::strlen(replacement) + 1));
  // The extra byte copies the terminator, so "qid" takes a block of 4 bytes.
  std::memcpy(*slot, replacement, std::strlen(replacement) + 1);
}

TEST_F(HostApiTest, TheHostReadsAndReplacesATextVariable) {
  host.Provide<"提取图片文字", I, L, T, P>();
  std::string seen;
  host.ScriptFor("提取图片文字").during = [&](const WireCall& call) {
    char* current = *static_cast<char**>(call[3].pointer);
    // The old text is copied into a string before ReplaceText frees the block it lies in.
    seen = current != nullptr ? current : "<null>";
    ReplaceText(call[3].pointer, "recognised");
  };
  host.ScriptFor("提取图片文字").number = 1;
  Bind();
  Text text("before");
  EXPECT_TRUE(api.RecognizeImageText(1, "picture", text));
  EXPECT_EQ(seen, "before");
  EXPECT_EQ(text, "recognised");
  // The second round starts from null instead of an existing block, so the host has no old text to
  // release.
  Text empty;
  api.RecognizeImageText(1, "picture", empty);
  EXPECT_EQ(seen, "<null>") << "an empty variable holds null";
  EXPECT_EQ(empty, "recognised");
}

TEST_F(HostApiTest, AVariableTheHostLeavesAloneKeepsItsContent) {
  host.Provide<"提取图片文字", I, L, T, P>();
  // No hook is scripted, so the fake host only records the call and returns 0 without touching the
  // variable.
  Bind();
  Text text(std::string_view("kept"));
  api.RecognizeImageText(1, "picture", text);
  EXPECT_EQ(text, "kept");
}

TEST_F(HostApiTest, WhatTheHostStoresInAScratchVariableIsReleased) {
  // Run under LeakSanitizer: every block stored here must be freed by the operation.
  host.Provide<"拉起群收款", T, L, L, P, T, P>();
  host.Provide<"查询群收款状态", T, L, T, P>();
  host.Provide<"取好友能量值与QID", I, L, L, P, P>();
  host.ScriptFor("拉起群收款").during = [](const WireCall& call) {
    // Index 5 is the Text variable that StartGroupCollection is called without below. It has to
    // hold null, since ReplaceText hands its content to HostBlockFree.
    EXPECT_EQ(*static_cast<char**>(call[5].pointer), nullptr) << "a scratch Text starts empty";
    ReplaceText(call[5].pointer, "scratch text");
  };
  host.ScriptFor("查询群收款状态").during = [](const WireCall& call) {
    *static_cast<void**>(call[3].pointer) = platform::HostBlockAlloc(64);
  };
  host.ScriptFor("取好友能量值与QID").during = [](const WireCall& call) {
    *static_cast<int32_t*>(call[3].pointer) = 5;
    // Two variables are left out of this operation; the number owns nothing, while this text block
    // has to be released.
    ReplaceText(call[4].pointer, "qid");
  };
  Bind();
  hostapi::RecordArray<hostapi::GroupCollectionItem> items;
  api.StartGroupCollection(1, 2, items, "t");
  api.QueryGroupCollectionStatus(1, "t");
  api.GetFriendEnergyAndCustomId(1, 2);
  // The count shows that all three hooks ran. The release itself shows only under the leak
  // checker.
  EXPECT_EQ(host.Calls().size(), 3u);
}

TEST_F(HostApiTest, TheHostReplacesBytesAndRecords) {
  host.Provide<"文字转语音", T, L, T, P>();
  host.Provide<"查询好友信息", I, L, L, P>();
  host.ScriptFor("文字转语音").during = [](const WireCall& call) {
    auto* slot = static_cast<XtBytesBlock**>(call[3].pointer);
    platform::HostBlockFree(*slot);
    // A bytes block is a header followed directly by its data, so 3 more bytes are allocated and
    // block + 1 is where the data starts. There is no terminator; the length field alone ends it.
    auto* block = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(sizeof(XtBytesBlock) + 3));
    block->one = 1;
    block->length = 3;
    std::memcpy(block + 1, "mp3", 3);
    *slot = block;
  };
  host.ScriptFor("查询好友信息").during = [](const WireCall& call) {
    auto* info = static_cast<XtFriendInfo*>(platform::HostBlockAlloc(sizeof(XtFriendInfo)));
    // The text is a block of its own, apart from the record that points to it.
    info->text0 = static_cast<char*>(platform::HostBlockAlloc(8));
    std::memcpy(info->text0, "nick", 5);
    auto* slot = static_cast<void**>(call[3].pointer);
    // An empty Record is passed as a variable holding null, so the hook has nothing to release
    // first, unlike the bytes above.
    EXPECT_EQ(*slot, nullptr);
    *slot = info;
  };
  Bind();
  // Starting from existing content gives the hook an old block to free before it stores the new
  // one.
  Bytes voice(std::string_view("old voice"));
  api.TextToSpeech(1, "say", voice);
  EXPECT_EQ(voice.view(), "mp3");
  hostapi::Record<hostapi::FriendInfo> info;
  api.QueryFriendInfo(1, 2, info);
  // Stops the test before get() is dereferenced if the record was not taken over.
  ASSERT_TRUE(info);
  EXPECT_STREQ(info.get()->text0, "nick");
}

// ---------------------------------------------------------------------------------------------------------------------
// The i686 thunk
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, AFunctionThatRemovesTheWrongNumberOfBytesDoesNoHarm) {
  // "发送群消息" passes 28 bytes on i686 (key 4, two int64 16, text 4, flag 4). These functions remove 4 and 40.
  host.Provide<"发送群消息", T>();
  // This one takes key 4, two int64 16, text 4 and four int32 16, which makes 40 bytes against the
  // 28 pushed.
  host.Provide<"发送群json消息", T, L, L, T, I, I, I, I>();
  host.ScriptFor("发送群消息").text = "fewer";
  host.ScriptFor("发送群json消息").text = "more";
  Bind();
  // volatile makes the compiler store the value in the frame and read it again after the calls, so
  // a shifted stack pointer or an overwritten frame could show.
  volatile int64_t before = 0x0102030405060708LL;
  EXPECT_EQ(api.SendGroupMessage(1, 2, "x"), "fewer");
  EXPECT_EQ(api.SendGroupJsonMessage(1, 2, "x"), "more");
  WireCall more = OnlyCall(host, "发送群json消息");
  EXPECT_EQ(before, 0x0102030405060708LL) << "the caller's frame survives";
#if defined(__i386__)
  // Index 4 is the last argument that was really pushed; index 5 is the first one read from beyond
  // them.
  EXPECT_EQ(more[5].integer, 0) << "arguments beyond the pushed ones read the zeroed guard";
  // The json call came last: it removed 40 bytes where 28 were pushed, and 40 - 28 = 12.
  EXPECT_EQ(hostapi::LastStackImbalance(), 12);
  // Both calls count as imbalances. TearDown expects none unless told, and other builds skip this
  // block and keep expecting none.
  ExpectImbalances(2);
#endif
}

}  // namespace
}  // namespace xt::test
