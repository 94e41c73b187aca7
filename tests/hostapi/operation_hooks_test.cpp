// The operations with work of their own: defaults, clamps, forms, argument building, reordering, rewriting.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "platform/host_block.h"

#include "tests/hostapi/host_api_fixture.h"

namespace xt::test {
namespace {

using hostapi::TextArg;

// ---------------------------------------------------------------------------------------------------------------------
// "输出日志", "重载自身"
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, OutputLogDefaultsItsTwoNumbers) {
  // The first template argument after the name is the result kind and the rest are the argument
  // kinds. Recorded arguments are read from position 1, so here the two texts are at 1 and the
  // numbers at 2 and 3.
  host.Provide<"输出日志", T, T, I, I>();
  Bind();
  api.OutputLog("line");
  api.OutputLog("line", 0, 0);
  api.OutputLog("line", 5);
  std::vector<WireCall> calls = host.CallsOf("输出日志");
  ASSERT_EQ(calls.size(), 3u);
  // With both numbers left out, the host still gets a full argument list, filled with 0x8000 and
  // 0xFFFFFF.
  EXPECT_EQ(calls[0][2].integer, 0x8000);
  EXPECT_EQ(calls[0][3].integer, 0xFFFFFF);
  // An explicit 0 is a given value and must not be mistaken for a left-out one, so the defaults
  // stay away.
  EXPECT_EQ(calls[1][2].integer, 0);
  EXPECT_EQ(calls[1][3].integer, 0);
  // The defaults apply one by one: giving 5 for the first number leaves the second at 0xFFFFFF.
  EXPECT_EQ(calls[2][2].integer, 5);
  EXPECT_EQ(calls[2][3].integer, 0xFFFFFF);
}

TEST_F(HostApiTest, ReloadSelfPassesEmptyWhenItsTextIsLeftOut) {
  host.Provide<"重载自身", void, T>();
  Bind();
  api.ReloadSelf();
  api.ReloadSelf("");
  api.ReloadSelf("path");
  std::vector<WireCall> calls = host.CallsOf("重载自身");
  ASSERT_EQ(calls.size(), 3u);
  // The left-out text goes out as the literal five-letter word "empty", which differs from the
  // zero-length text of the next call.
  EXPECT_EQ(calls[0][1].text, "empty");
  EXPECT_EQ(calls[1][1].text, "") << "a given empty text is passed unchanged";
  EXPECT_EQ(calls[2][1].text, "path");
}

// ---------------------------------------------------------------------------------------------------------------------
// "api是否有权限"
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, HasApiPermissionPassesTheCatalogueName) {
  host.Provide<"api是否有权限", I, T>();
  // With the host answering 1 to everything, a false result below can only come from an index that
  // was never asked about.
  host.ScriptFor("api是否有权限").number = 1;
  Bind();
  struct Case {
    int32_t index;
    // Serves as both the expected result and the expected number of host calls, since the scripted
    // answer is 1 whenever the question is asked.
    bool calls;
    const char* name;  // UTF-8
  };
  // Indices 62 and 156 lie inside the catalogue but have an empty name, and the host is still
  // asked, with an empty text. kEntryCount is the first index past the end, so it and the negative
  // index are refused without a call.
  const Case cases[] = {
      {0, true, "输出日志"}, {2, true, "发送群消息"}, {225, true, "翻译"}, {62, true, ""},
      {156, true, ""},       {hostapi::ApiCatalogue::kEntryCount, false, ""}, {-1, false, ""}, {1000000, false, ""},
  };
  for (const Case& c : cases) {
    // Recorded calls pile up across iterations, so they are cleared to make the count below belong
    // to this case alone.
    host.ClearCalls();
    EXPECT_EQ(api.HasApiPermission(c.index), c.calls) << c.index;
    std::vector<WireCall> calls = host.CallsOf("api是否有权限");
    ASSERT_EQ(calls.size(), c.calls ? 1u : 0u) << c.index;
    if (c.calls) {
      EXPECT_EQ(calls[0][1].text, Gbk(c.name)) << c.index;
    }
  }
  // The same valid index now gives false, which shows that the answer is the host's and not just
  // the range check.
  host.ScriptFor("api是否有权限").number = 0;
  EXPECT_FALSE(api.HasApiPermission(0));
}

TEST_F(HostApiTest, HasApiPermissionWithoutACatalogueAsksNothing) {
  host.Provide<"api是否有权限", I, T>();
  // This object is initialised directly instead of through the fixture's Bind, with only a
  // description and a key. The function is offered by the host, so the missing call cannot be
  // blamed on a missing function.
  hostapi::HostApi bare;
  bare.Init(xt::hostapi::ApiDescription(host.Description()), xt::hostapi::PluginKey("key"));
  EXPECT_FALSE(bare.HasApiPermission(0));
  EXPECT_TRUE(host.Calls().empty());
}

// ---------------------------------------------------------------------------------------------------------------------
// The rewrite rules P, V and M of the uploads
// ---------------------------------------------------------------------------------------------------------------------

struct RewriteCase {
  // The text the host returns from the upload, before any rule is applied.
  const char* answer;
  int32_t width, height, time;
  bool cartoon;
  const char* picture;  // rule P
  const char* voice;    // rule V
  const char* video;    // rule M
};

// All three rules work alike: if the answer ends in the byte ']', that byte is dropped, the rule's
// fields are appended and ']' is put back. For "[pic=2]" with 640, 480 and time 12, rule M gives
// "[pic=2" + ",wide=640,high=480,time=12" + "]".
TEST_F(HostApiTest, UploadsRewriteABracketedAnswer) {
  host.Provide<"上传群图片", T, L, L, I, P, I>();
  host.Provide<"上传好友语音", T, L, L, I, T, P, I>();
  host.Provide<"上传小视频", T, L, L, T, P, I>();
  Bind();
  // The rows also pin the edges: a lone "]" is enough to trigger the rewrite, an empty answer
  // stays empty, and a bracket before the end does nothing. Numbers are written as given,
  // negatives included. The smallest int32 is spelled -2147483647 - 1 because 2147483648 does not
  // fit an int before the minus is applied.
  const RewriteCase cases[] = {
      {"[pic=1]", 0, 0, 0, false, "[pic=1,wide=0,high=0,cartoon=false]", "[pic=1,time=0]",
       "[pic=1,wide=0,high=0,time=0]"},
      {"[pic=2]", 640, 480, 12, true, "[pic=2,wide=640,high=480,cartoon=true]", "[pic=2,time=12]",
       "[pic=2,wide=640,high=480,time=12]"},
      {"[x]", -5, -2147483647 - 1, -1, false, "[x,wide=-5,high=-2147483648,cartoon=false]", "[x,time=-1]",
       "[x,wide=-5,high=-2147483648,time=-1]"},
      {"]", 1, 2, 3, false, ",wide=1,high=2,cartoon=false]", ",time=3]", ",wide=1,high=2,time=3]"},
      {"", 1, 2, 3, true, "", "", ""},
      {"[pic]x", 1, 2, 3, true, "[pic]x", "[pic]x", "[pic]x"},
      {"no code", 1, 2, 3, true, "no code", "no code", "no code"},
      // Only the last byte is looked at: a double-byte character whose second byte is 0x5D triggers the rewrite.
      {"\x81\x5D", 7, 8, 9, false, "\x81,wide=7,high=8,cartoon=false]", "\x81,time=9]", "\x81,wide=7,high=8,time=9]"},
  };
  for (const RewriteCase& c : cases) {
    // One answer is scripted for all three functions, so each row checks the three rules against
    // the same input.
    host.ScriptFor("上传群图片").text = c.answer;
    host.ScriptFor("上传好友语音").text = c.answer;
    host.ScriptFor("上传小视频").text = c.answer;
    Bytes media(std::string_view("media"));
    EXPECT_EQ(api.UploadGroupImage(1, 2, false, media, c.width, c.height, c.cartoon), c.picture) << c.answer;
    EXPECT_EQ(api.UploadFriendVoice(1, 2, 0, "", media, c.time), c.voice) << c.answer;
    EXPECT_EQ(api.UploadVideo(1, 2, "", media, c.width, c.height, c.time), c.video) << c.answer;
  }
}

// Covers the friend picture and the group voice, the counterparts of the uploads above, which
// follow the same rules P and V. The fields are still written when left out, as 0 and false, and
// an empty upload does not prevent the rewrite.
TEST_F(HostApiTest, RuleFieldsLeftOutAreZeroAndFalse) {
  host.Provide<"上传好友图片", T, L, L, I, P, I>();
  host.Provide<"上传群语音", T, L, L, I, T, P, I>();
  host.ScriptFor("上传好友图片").text = "[pic]";
  host.ScriptFor("上传群语音").text = "[voice]";
  Bind();
  EXPECT_EQ(api.UploadFriendImage(1, 2, false, Bytes()), "[pic,wide=0,high=0,cartoon=false]");
  EXPECT_EQ(api.UploadGroupVoice(1, 2, 0, "", Bytes()), "[voice,time=0]");
}

TEST_F(HostApiTest, TheRewriteFieldsNeverReachTheHost) {
  host.Provide<"上传群图片", T, L, L, I, P, I>();
  host.Provide<"上传群语音", T, L, L, I, T, P, I>();
  host.Provide<"上传小视频", T, L, L, T, P, I>();
  Bind();
  Bytes media(std::string_view("abc"));
  // Width, height, cartoon and time are used only on the returned text. Values such as 640 and 480
  // would show up as extra integers in the recorded kinds if they were passed on.
  api.UploadGroupImage(10, 20, true, media, 640, 480, true);
  api.UploadGroupVoice(10, 20, 3, "amr", media, 9);
  api.UploadVideo(10, 20, "mp4", media, 640, 480, 9);
  WireCall picture = OnlyCall(host, "上传群图片");
  ASSERT_EQ(KindsOf(picture), "LLIPI");
  EXPECT_EQ(picture[3].integer, 1);
  // The host gets the address of the caller's own data, not of a copy, followed by its length: 3
  // for "abc".
  EXPECT_EQ(picture[4].pointer, media.data());
  EXPECT_EQ(picture[5].integer, 3);
  WireCall voice = OnlyCall(host, "上传群语音");
  ASSERT_EQ(KindsOf(voice), "LLITPI");
  // This 3 is the caller's third argument. The time of 9 has no position on the wire.
  EXPECT_EQ(voice[3].integer, 3);
  EXPECT_EQ(voice[4].text, "amr");
  WireCall video = OnlyCall(host, "上传小视频");
  ASSERT_EQ(KindsOf(video), "LLTPI");
  EXPECT_EQ(video[3].text, "mp4");
}

// Nothing is provided before Bind, so no answer exists. The result must stay empty even though
// rule fields were given, as in the empty row of the rewrite table.
TEST_F(HostApiTest, AnUploadWithoutTheFunctionStaysEmpty) {
  Bind();
  EXPECT_EQ(api.UploadGroupImage(1, 2, false, Bytes(), 1, 2, true), "");
  EXPECT_EQ(api.UploadVideo(1, 2, "", Bytes(), 1, 2, 3), "");
}

// ---------------------------------------------------------------------------------------------------------------------
// "修改资料"
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, SetProfileSendsTheGivenFieldsAsJson) {
  host.Provide<"修改资料", I, L, T>();
  // SetProfile turns this 1 into the true expected in every case below.
  host.ScriptFor("修改资料").number = 1;
  Bind();
  using std::nullopt;
  // Only four of the optional fields vary here; the complete set and its order are checked by the
  // next test.
  struct Case {
    std::optional<const char*> nickname;
    std::optional<int32_t> gender;
    std::optional<int32_t> occupation;
    std::optional<const char*> email;
    const char* json;  // UTF-8
  };
  // Out-of-range numbers become 1 rather than the nearest limit: gender 3 gives "1" although 2 is
  // valid, and occupation 15 gives "1" although 14 is valid. Numbers are written as JSON strings.
  // "info" appears only when some field is given, and an empty nickname counts as given.
  const Case cases[] = {
      {nullopt, nullopt, nullopt, nullopt, "{}"},
      {nullopt, 3, nullopt, nullopt, R"({"info":{"性别":"1"}})"},
      {nullopt, 2, nullopt, nullopt, R"({"info":{"性别":"2"}})"},
      {nullopt, 0, nullopt, nullopt, R"({"info":{"性别":"1"}})"},
      {nullopt, nullopt, 14, nullopt, R"({"info":{"职业":"14"}})"},
      {nullopt, nullopt, 0, nullopt, R"({"info":{"职业":"1"}})"},
      {nullopt, nullopt, 15, nullopt, R"({"info":{"职业":"1"}})"},
      {"", nullopt, nullopt, nullopt, R"({"info":{"昵称":""}})"},
      {"星", 1, 5, "a@b.c", R"({"info":{"昵称":"星","性别":"1","职业":"5","邮箱":"a@b.c"}})"},
  };
  for (const Case& c : cases) {
    host.ClearCalls();
    std::optional<TextArg> nickname, email;
    // Declared outside the if so that the converted text is still alive when SetProfile runs,
    // whatever TextArg keeps of it.
    std::string nicknameGbk = c.nickname ? Gbk(*c.nickname) : std::string();
    if (c.nickname) nickname = TextArg(nicknameGbk);
    if (c.email) email = TextArg(*c.email);
    // The nullopt after the gender is the birthday; the three after the occupation are company,
    // location and home town. The last parameter is left to its default.
    EXPECT_TRUE(api.SetProfile(42, nickname, c.gender, std::nullopt, c.occupation, std::nullopt, std::nullopt,
                               std::nullopt, email));
    WireCall call = OnlyCall(host, "修改资料");
    ASSERT_EQ(KindsOf(call), "LT");
    EXPECT_EQ(call[1].integer, 42);
    // The whole JSON text is converted, so the Chinese keys arrive in GBK as well as the values.
    EXPECT_EQ(call[2].text, Gbk(c.json)) << c.json;
  }
}

TEST_F(HostApiTest, SetProfileWritesEveryFieldInItsOrder) {
  host.Provide<"修改资料", I, L, T>();
  Bind();
  // Each text is a different letter and the two numbers differ, so swapped fields would show up in
  // the JSON. Both numbers are in range and pass unchanged.
  api.SetProfile(1, "n", 2, "b", 3, "c", "l", "h", "e", "p");
  EXPECT_EQ(OnlyCall(host, "修改资料")[2].text,
            Gbk(R"({"info":{"昵称":"n","性别":"2","生日":"b","职业":"3","公司":"c","所在地":"l","家乡":"h",)"
                R"("邮箱":"e","个人说明":"p"}})"));
}

// ---------------------------------------------------------------------------------------------------------------------
// Clamps and forms
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, OutOfRangeSettingsAreReplacedByTheirDefaults) {
  host.Provide<"置群内消息通知", I, L, L, L, I>();
  host.Provide<"群权限_设置群查找方式", I, L, L, I>();
  Bind();
  struct Case {
    std::optional<int32_t> given;
    int32_t notification;  // "置群内消息通知": 2 unless 0..2
    int32_t searchMode;    // "群权限_设置群查找方式": 1 unless 0..2
  };
  // The two settings share the range 0 to 2 but not the default, so 3 must give 2 for one and 1
  // for the other. A result of 2 for both would mean the value had been cut to the limit instead
  // of replaced.
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 1}, {5, 2, 1}, {-1, 2, 1},
                        {2147483647, 2, 1}, {std::nullopt, 2, 1}};
  for (const Case& c : cases) {
    host.ClearCalls();
    // A missing value calls the shorter form, which checks that the default argument agrees with
    // the replacement for out-of-range values.
    if (c.given) {
      api.SetGroupMessageNotification(1, 2, 3, *c.given);
      api.SetPermissionSearchMode(1, 2, *c.given);
    } else {
      api.SetGroupMessageNotification(1, 2, 3);
      api.SetPermissionSearchMode(1, 2);
    }
    // The -99 only labels the left-out case in a failure message; it is never passed to an
    // operation.
    EXPECT_EQ(OnlyCall(host, "置群内消息通知")[4].integer, c.notification) << c.given.value_or(-99);
    EXPECT_EQ(OnlyCall(host, "群权限_设置群查找方式")[3].integer, c.searchMode) << c.given.value_or(-99);
  }
}

TEST_F(HostApiTest, GroupCheckInSuppliesTheFormWhenItIsEmpty) {
  host.Provide<"群聊签到", I, L, L, T>();
  Bind();
  // The form is compared byte for byte, so a change to its fields, their order or their escaping
  // in the operation must be repeated here.
  const std::string form =
      "template_data=&gallery_info=%7B%22category_id%22%3A9%2C%22page%22%3A0%2C%22pic_id%22%3A124%7D&template_id=%7B%7D"
      "&client=2&lgt=0&lat=0&poi=&pic_id=&text=%E5%AD%A6%E4%B9%A0%E6%89%93%E5%8D%A1";
  api.GroupCheckIn(1, 2);
  // Unlike ReloadSelf, this operation treats a given empty text like a left-out one and sends the
  // built-in form.
  api.GroupCheckIn(1, 2, "");
  api.GroupCheckIn(1, 2, "custom=1");
  std::vector<WireCall> calls = host.CallsOf("群聊签到");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0][3].text, form);
  EXPECT_EQ(calls[1][3].text, form);
  EXPECT_EQ(calls[2][3].text, "custom=1");
}

// ---------------------------------------------------------------------------------------------------------------------
// Arguments in another order
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, WithdrawBalancePassesItsTextLast) {
  host.Provide<"余额提现", T, L, I, I, T>();
  Bind();
  // The caller gives the text third and the second number last, while the host expects both
  // numbers first. 100 and 2 differ, so an exchange of the two would be noticed.
  api.WithdrawBalance(9, 100, "card", 2);
  WireCall call = OnlyCall(host, "余额提现");
  ASSERT_EQ(KindsOf(call), "LIIT");
  EXPECT_EQ(call[2].integer, 100);
  EXPECT_EQ(call[3].integer, 2);
  EXPECT_EQ(call[4].text, "card");
}

TEST_F(HostApiTest, SendGroupAnnouncementPassesItsPictureLast) {
  host.Provide<"发送群公告", T, L, L, T, T, T, I, I, I, I, I, P, I>();
  Bind();
  api.SendGroupAnnouncement(1, 2, "title", "body");
  Bytes picture(std::string_view("jpeg"));
  // The caller gives the picture fifth, but the wire has it at the end as pointer and length. The
  // later text and the five flags therefore move forward to positions 5 to 10. The flags alternate
  // so that a shift by one place is caught.
  api.SendGroupAnnouncement(1, 2, "title", "body", picture, "third", true, false, true, false, true);
  std::vector<WireCall> calls = host.CallsOf("发送群公告");
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(KindsOf(calls[0]), "LLTTTIIIIIPI");
  // A left-out picture still fills its two positions, with a null pointer and length 0, so both
  // calls have the same twelve arguments.
  EXPECT_EQ(calls[0][11].pointer, nullptr);
  EXPECT_EQ(calls[0][12].integer, 0);
  EXPECT_EQ(calls[0][5].text, "");
  const WireCall& given = calls[1];
  EXPECT_EQ(given[3].text, "title");
  EXPECT_EQ(given[4].text, "body");
  EXPECT_EQ(given[5].text, "third");
  EXPECT_EQ(given[6].integer, 1);
  EXPECT_EQ(given[7].integer, 0);
  EXPECT_EQ(given[8].integer, 1);
  EXPECT_EQ(given[9].integer, 0);
  EXPECT_EQ(given[10].integer, 1);
  EXPECT_EQ(given[11].pointer, picture.data());
  EXPECT_EQ(given[12].integer, 4);
}

// ---------------------------------------------------------------------------------------------------------------------
// Left-out address arguments and variables of the other families
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, LeftOutAddressesAreValidAndDistinct) {
  host.Provide<"群文件转发至好友", I, L, L, L, T, T, L, P, P, P>();
  host.Provide<"群聊口令红包", T, L, I, I, L, T, T, I, P>();
  host.Provide<"付款", T, L, T, I, T, P>();
  // Runs inside the host call, while the addresses are in use. insert reports false for an address
  // already in the set, so two arguments sharing one variable fail here.
  auto distinct = [](const WireCall& call, std::initializer_list<std::size_t> positions) {
    std::set<void*> seen;
    for (std::size_t position : positions) {
      EXPECT_NE(call[position].pointer, nullptr) << call.apiName << " argument " << position;
      EXPECT_TRUE(seen.insert(call[position].pointer).second) << call.apiName << " argument " << position;
    }
  };
  host.ScriptFor("群文件转发至好友").during = [&](const WireCall& call) {
    // The writes after this check store an int32, an int64 and an int32, as a host would, so each
    // left-out variable must have room for its own type.
    distinct(call, {7, 8, 9});
    *static_cast<int32_t*>(call[7].pointer) = 1;
    *static_cast<int64_t*>(call[8].pointer) = 2;
    *static_cast<int32_t*>(call[9].pointer) = 3;
  };
  // The host stores a newly allocated block in the record variable. When the caller left the
  // record out, the operation has to free that block; when one is given, the block must end up
  // there.
  host.ScriptFor("群聊口令红包").during = [&](const WireCall& call) {
    distinct(call, {8});
    *static_cast<void**>(call[8].pointer) = platform::HostBlockAlloc(32);  // released by the operation
  };
  // With a single position there is nothing to compare, so this only checks that the address is
  // not null.
  host.ScriptFor("付款").during = [&](const WireCall& call) { distinct(call, {5}); };
  Bind();
  api.ForwardGroupFileToFriend(1, 2, 3, "id", "name", 4);
  api.SendGroupPasswordRedPacket(1, 10, 100, 2, "pass", "blessing");
  api.Pay(1, "order", 0, "secret");
  hostapi::Record<hostapi::PaymentVerification> verification;
  api.SendGroupPasswordRedPacket(1, 10, 100, 2, "pass", "blessing", 0, &verification);
  EXPECT_TRUE(verification) << "a given record receives what the host stored";
  // One forward, two red packets and one payment: each operation reached the host exactly once.
  EXPECT_EQ(host.Calls().size(), 4u);
}

TEST_F(HostApiTest, TeaPassesBothBytesVariables) {
  host.Provide<"TEA加密", void, P, P>();
  host.ScriptFor("TEA加密").during = [](const WireCall& call) {
    // The argument is the address of the variable, and the variable holds the block pointer, hence
    // the two levels of indirection.
    auto* source = *static_cast<XtBytesBlock**>(call[1].pointer);
    // A failed ASSERT leaves only this lambda, not the test, but it does prevent the null
    // dereference on the next line.
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->length, 5);
    auto** target = static_cast<XtBytesBlock**>(call[2].pointer);
    EXPECT_EQ(*target, nullptr) << "an empty Bytes variable holds null";
    // The block is a header with its data directly behind it, so two bytes of content need the
    // header size plus 2. It comes from the host allocator because the Bytes variable takes it
    // over.
    auto* block = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(sizeof(XtBytesBlock) + 2));
    block->one = 1;
    block->length = 2;
    std::memcpy(block + 1, "\x01\x02", 2);
    *target = block;
  };
  Bind();
  Bytes plain(std::string_view("plain"));
  Bytes cipher;
  api.TeaEncrypt(plain, cipher);
  EXPECT_EQ(plain.view(), "plain");
  // The expected view is given its length explicitly, so exactly two bytes are compared without
  // relying on a terminator.
  EXPECT_EQ(cipher.view(), std::string_view("\x01\x02", 2));
}

TEST_F(HostApiTest, OptionalTextsLeftOutAreEmptyStrings) {
  host.Provide<"获取bkn_gtk", T, L, T>();
  host.Provide<"移动群文件", T, L, L, T, T, T>();
  Bind();
  api.GetBknGtk(1);
  api.MoveGroupFile(1, 2, "file");
  EXPECT_EQ(OnlyCall(host, "获取bkn_gtk")[2].text, "");
  WireCall move = OnlyCall(host, "移动群文件");
  EXPECT_EQ(move[4].text, "");
  EXPECT_EQ(move[5].text, "");
  // Checked apart from the text: a left-out argument has to arrive as a real empty string, not as
  // a null pointer.
  EXPECT_NE(move[5].pointer, nullptr);
}

}  // namespace
}  // namespace xt::test
