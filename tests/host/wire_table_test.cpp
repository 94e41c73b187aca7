// The host's wire table: complete, consistent, spelled so that the description and a plugin's lookups agree, and the
// same as the table in docs/xingtang-host.md.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/display.h"
#include "host/text_convert.h"
#include "host/wire_table.h"
#include "hostapi/api_catalogue.h"
#include "platform/utf8.h"
#include "tests/support/generated_text.h"

namespace xt::host {
namespace {

TEST(WireTable, NamesEveryHostFunctionOnce) {
  // The binding's operations name the same functions in the same order (tests/hostapi/operation_table_test.cpp),
  // less the three voice operations that call no host function, plus "框架正在初始化", which registration asks.
  ASSERT_GT(kHostFunctionCount, 1u);
  EXPECT_STREQ(kHostFunctions[0].name, "框架正在初始化");
  std::set<std::string> names;
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    EXPECT_TRUE(names.insert(kHostFunctions[f].name).second) << kHostFunctions[f].name;
    EXPECT_EQ(FindHostFunction(kHostFunctions[f].name), f);
  }
  EXPECT_FALSE(FindHostFunction("领取红包").has_value()) << "a catalogue name without a host function";
  EXPECT_FALSE(FindHostFunction("VoiceToMp3").has_value());
}

TEST(WireTable, EveryNameHasAnExactCodePage936Spelling) {
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    bool lossless = false;
    std::string gbk = Utf8ToCp936(kHostFunctions[f].name, &lossless);
    EXPECT_TRUE(lossless) << kHostFunctions[f].name;
    EXPECT_EQ(Cp936ToUtf8(gbk), kHostFunctions[f].name);
    EXPECT_EQ(gbk.find('"'), std::string::npos) << kHostFunctions[f].name;
  }
}

TEST(WireTable, RolesOfAddressArgumentsAreUniquePerRow) {
  // Scenario stores name their argument by role; two address arguments of one row must not share one.
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    std::set<std::string> roles;
    for (std::size_t k = 0; k < kHostFunctions[f].count; ++k) {
      const ArgShape& arg = kHostFunctions[f].arguments[k];
      bool address = arg.kind >= ArgKind::Int32Ref && arg.kind <= ArgKind::Int64ArrayRef;
      if (!address) continue;
      ASSERT_NE(arg.role, nullptr) << kHostFunctions[f].name << " argument " << k + 1;
      EXPECT_TRUE(roles.insert(arg.role).second) << kHostFunctions[f].name << " " << arg.role;
      bool record = arg.kind == ArgKind::RecordRef || arg.kind == ArgKind::RecordArrayRef;
      EXPECT_EQ(record, arg.record != RecordKind::None) << kHostFunctions[f].name;
    }
  }
}

struct WireCase {
  const char* api;
  const char* arguments;
  ResultKind result;
  std::size_t i686StackBytes;  // what the stdcall function removes, the PluginKey included
};

TEST(WireTable, SpecialPassingRules) {
  const WireCase cases[] = {
      // The upload passes only account, group, flag and picture; width, height and cartoon stay with the caller.
      {"上传群图片", "account int64; group int64; flag bool opt.; picture Bytes", ResultKind::Text, 4 + 8 + 8 + 4 + 8},
      {"上传群语音", "account int64; group int64; int32 opt.; Text opt.; voice Bytes", ResultKind::Text, 4 + 8 + 8 + 4 + 4 + 8},
      {"上传小视频", "account int64; target int64; Text; video Bytes", ResultKind::Text, 4 + 8 + 8 + 4 + 8},
      // The permission question passes the API name, not the catalogue index.
      {"api是否有权限", "api Text", ResultKind::Bool, 8},
      {"输出日志", "text Text; int32 opt.; int32 opt.", ResultKind::Text, 16},
      {"取插件数据目录", "none", ResultKind::Text, 4},
      {"框架正在初始化", "none", ResultKind::Bool, 4},
      {"重载自身", "Text opt.", ResultKind::None, 8},
      // The profile goes as one JSON text; the withdrawal's Text comes last; the notice's picture last of all.
      {"修改资料", "account int64; profile Text", ResultKind::Bool, 16},
      {"余额提现", "account int64; int32; int32; password Text (secret)", ResultKind::Text, 4 + 8 + 4 + 4 + 4},
      {"发送群公告",
       "account int64; group int64; Text; Text; Text opt.; bool opt.; bool opt.; bool opt.; bool opt.; bool opt.; "
       "picture Bytes opt.",
       ResultKind::Text, 4 + 8 + 8 + 4 * 3 + 4 * 5 + 8},
      {"创建青柚文本代码解析类对象", "none", ResultKind::Address, 4},
      {"置文件下载", "Text; Text; progress routine opt.; Text opt.; int32 opt.", ResultKind::Int32, 24},
      {"设置位置共享", "account int64; int64; double; double; on bool", ResultKind::Bool, 4 + 8 + 8 + 8 + 8 + 4},
      {"取好友列表", "account int64; records &Record[](FriendInfo)", ResultKind::Int32, 16},
      {"创建群聊", "account int64; friends &int64[]; int64 opt.; out &int64", ResultKind::Text, 4 + 8 + 4 + 8 + 4},
      {"群聊专属红包",
       "account int64; count int32; amount int32; target int64; greeting Text; Text; bool opt.; password Text "
       "(secret); card int32 opt.; verification &Record(PaymentVerification) opt.",
       ResultKind::Text, 4 + 8 + 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 4},
      {"TEA加密", "bytes1 &Bytes (secret); bytes2 &Bytes (secret)", ResultKind::None, 12},
      {"是否被禁言", "account int64; group int64", ResultKind::Int64, 20},
  };
  for (const WireCase& c : cases) {
    auto f = FindHostFunction(c.api);
    ASSERT_TRUE(f) << c.api;
    const HostFunction& function = kHostFunctions[*f];
    EXPECT_EQ(DescribeArguments(function), c.arguments) << c.api;
    EXPECT_EQ(function.result, c.result) << c.api;
    std::size_t stack = 4;
    for (std::size_t k = 0; k < function.count; ++k) stack += I686WireWidth(function.arguments[k].kind);
    EXPECT_EQ(stack, c.i686StackBytes) << c.api;
  }
}

// The functions a plugin calls without asking permission are exactly those the plugin's permission catalogue has no
// index for: a plugin can ask for every other one.
TEST(WireTable, TheFunctionsCalledWithoutPermissionAreThoseNoCatalogueIndexNames) {
  std::set<std::string> catalogued;
  for (int32_t index = 0; index < hostapi::ApiCatalogue::kEntryCount; ++index) {
    std::u16string_view name = hostapi::ApiCatalogue::NameTable(index);
    if (!name.empty()) catalogued.insert(platform::Utf16ToUtf8(name));
  }
  ASSERT_GT(catalogued.size(), 200u);
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    bool needed = kHostFunctions[f].permission == Permission::Asked;
    EXPECT_EQ(needed, catalogued.count(kHostFunctions[f].name) == 1) << kHostFunctions[f].name;
  }
}

TEST(WireTable, DocumentationListsTheFunctionsCalledWithoutPermission) {
  std::string problem = test::CheckGeneratedText(
      "docs/xingtang-host.md", "<!-- functions without permission: begin (generated from host/wire_table.h) -->\n",
      "<!-- functions without permission: end -->", UnaskedFunctionsMarkdown());
  EXPECT_TRUE(problem.empty()) << problem;
}

TEST(WireTable, KeysAndCookiesAreSecretResults) {
  for (const char* api : {"获取skey", "获取pskey", "获取clientkey", "取钱包cookie", "取群网页cookie", "取sessionkey",
                          "获取bkn_gtk", "取QQ空间cookie"}) {
    auto f = FindHostFunction(api);
    ASSERT_TRUE(f) << api;
    EXPECT_TRUE(kHostFunctions[*f].resultFlags & kSecret) << api;
  }
}

TEST(WireTable, DocumentationHoldsTheGeneratedTable) {
  std::string problem = test::CheckGeneratedText(
      "docs/xingtang-host.md", "<!-- host functions: begin (generated from host/wire_table.h) -->\n",
      "<!-- host functions: end -->", WireTableMarkdown());
  EXPECT_TRUE(problem.empty()) << problem << "\n(the table `xingtang-host --list-api=markdown` prints)";
}

}  // namespace
}  // namespace xt::host
