// The information reply: what the contract accepts, and a clear refusal for everything else.
#include <gtest/gtest.h>

#include <string>

#include "host/plugin_info.h"
#include "host/text_convert.h"

namespace xt::host {
namespace {

// A reply as a plugin writes it (UTF-8 here, code page 936 on the wire), with `extra` members appended.
std::string Reply(const std::string& extra = ",\"groupmsaddres\":4096") {
  return Utf8ToCp936("{\"sdkv\":\"3.6.4\",\"appname\":\"星糖\",\"author\":\"墨川\",\"describe\":\"星糖\",\"appv\":\"1.0.0\"" +
                     extra + "}");
}

TEST(PluginInfo, ReadsAWellFormedReply) {
  std::string error;
  auto info = CheckPluginInfo(
      Reply(",\"data\":{\"needapilist\":{\"输出日志\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"测试用\"},"
            "\"删除好友\":{\"state\":\"0\",\"safe\":\"0\",\"desc\":\"\"}}},\"groupmsaddres\":1234,"
            "\"useproaddres\":5678"),
      &error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->name, "星糖");
  EXPECT_EQ(info->author, "墨川");
  EXPECT_EQ(info->version, "1.0.0");
  EXPECT_EQ(info->sdkVersion, "3.6.4");
  EXPECT_EQ(info->callbacks[static_cast<std::size_t>(Callback::GroupMessage)], 1234u);
  EXPECT_EQ(info->callbacks[static_cast<std::size_t>(Callback::Enable)], 5678u);
  EXPECT_EQ(info->callbacks[static_cast<std::size_t>(Callback::Disable)], 0u);
  ASSERT_EQ(info->permissions.size(), 2u);
  EXPECT_EQ(info->permissions[0].api, "输出日志") << "the reply's order is kept";
  EXPECT_EQ(info->permissions[0].description, "测试用");
  EXPECT_TRUE(Grants(*info, "输出日志"));
  EXPECT_FALSE(Grants(*info, "删除好友"));
  EXPECT_FALSE(Grants(*info, "发送群消息"));
  EXPECT_TRUE(info->warnings.empty());
}

TEST(PluginInfo, WarnsAboutWhatAHostDoesNotUse) {
  std::string error;
  auto info = CheckPluginInfo(
      Reply(",\"colour\":\"red\",\"unitproaddres\":77,\"data\":{\"needapilist\":{\"领取红包\":{\"state\":\"1\","
            "\"safe\":\"1\",\"desc\":\"\"}}}"),
      &error);
  ASSERT_TRUE(info) << error;
  std::string all;
  for (const std::string& warning : info->warnings) all += warning + "\n";
  EXPECT_NE(all.find("\"colour\""), std::string::npos) << all;
  EXPECT_NE(all.find("unitproaddres"), std::string::npos) << all;
  EXPECT_NE(all.find("\"领取红包\", which this host does not offer"), std::string::npos) << all;
  EXPECT_NE(all.find("registers no callbacks"), std::string::npos) << all;
}

TEST(PluginInfo, RefusesWhatTheContractDoesNotAllow) {
  struct Case {
    std::string reply;
    const char* error;
  };
  const Case cases[] = {
      {"", "the reply is empty"},
      {"not json", "the reply is not JSON: parse error at line 1, column 2"},
      {"[1,2]", "must be a JSON Object, not an Array"},
      {std::string("{\"appname\":\"\xFF\"}"), "not code page 936 text"},
      {Utf8ToCp936("{\"appname\":\"x\",\"author\":\"y\",\"describe\":\"z\",\"appv\":\"1\"}"), "\"sdkv\" is missing"},
      {Reply(",\"appname\":5"), "\"appname\" must be a String"},  // of duplicate members the later counts
      {Utf8ToCp936("{\"sdkv\":\"3\",\"appname\":\"\",\"author\":\"y\",\"describe\":\"z\",\"appv\":\"1\"}"),
       "\"appname\" is empty"},
      {Utf8ToCp936("{\"sdkv\":\"3\",\"appname\":\"x\",\"author\":7,\"describe\":\"z\",\"appv\":\"1\"}"),
       "\"author\" must be a String, not an integer"},
      {Reply(",\"groupmsaddres\":\"4096\""), "callback \"groupmsaddres\" must be a JSON integer"},
      {Reply(",\"banproaddres\":0"), "callback \"banproaddres\" is 0"},
      {Reply(",\"eventmsaddres\":1.5"), "must be a JSON integer (the callback's address), not a real number"},
      {Reply(",\"data\":[]"), "\"data\" must be an Object"},
      {Reply(",\"data\":{\"needapilist\":{\"输出日志\":{\"state\":\"2\",\"safe\":\"1\",\"desc\":\"\"}}}"),
       "\"state\" must be \"0\" or \"1\", not \"2\""},
      {Reply(",\"data\":{\"needapilist\":{\"输出日志\":{\"state\":\"1\",\"desc\":\"\"}}}"), "lacks \"safe\""},
      {Reply(",\"data\":{\"needapilist\":{\"输出日志\":{\"state\":1,\"safe\":\"1\",\"desc\":\"\"}}}"),
       "\"state\" must be a String, not an integer"},
#if defined(__i386__)
      {Reply(",\"groupmsaddres\":4294967296"), "does not fit in a 32-bit address"},
#else
      {Reply(",\"groupmsaddres\":-4096"), "is negative"},
#endif
  };
  for (const Case& c : cases) {
    std::string error;
    auto info = CheckPluginInfo(c.reply, &error);
    EXPECT_FALSE(info) << Cp936ToUtf8(c.reply);
    EXPECT_NE(error.find(c.error), std::string::npos) << Cp936ToUtf8(c.reply) << "\n  gave: " << error;
  }
}

TEST(PluginInfo, ReadsA32BitPluginsSignedAddresses) {
  std::string error;
  auto info = CheckPluginInfo(Reply(",\"groupmsaddres\":-2147483000"), &error);
#if defined(__i386__)
  // A DLL above 2 GiB writes its addresses as negative 32-bit values; the host takes the low 32 bits.
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->callbacks[0], 0x80000288u);
#else
  EXPECT_FALSE(info);
#endif
}

}  // namespace
}  // namespace xt::host
