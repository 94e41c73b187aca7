// The information reply: what the contract accepts, and a clear refusal for everything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A review goes through every member: all its faults at once, each with its severity, and what could be read.
TEST(PluginInfo, AReviewFindsEveryFaultOfAReply) {
  InfoReview review = ReviewPluginInfo(Utf8ToCp936(
      "{\"sdkv\":\"3.6.4\",\"appname\":\"x\",\"author\":7,\"describe\":\"d\",\"groupmsaddres\":\"4096\","
      "\"useproaddres\":4096,\"unitproaddres\":77,\"colour\":1,\"data\":{\"needapilist\":{"
      "\"输出日志\":{\"state\":\"2\",\"safe\":\"1\",\"desc\":\"\"},"
      "\"发送群消息\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"\"},"
      "\"取插件数据目录\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"\"}}}}"));
  struct Expected {
    Severity severity;
    const char* what;
  };
  const Expected expected[] = {
      {Severity::Error, "member \"author\" must be a String, not an integer"},
      {Severity::Error, "member \"appv\" is missing"},
      {Severity::Error, "callback \"groupmsaddres\" must be a JSON integer (the callback's address), not a String"},
      {Severity::Note, "callback \"unitproaddres\" is set, but this host never calls it"},
      {Severity::Error, "the permission request \"data.needapilist.输出日志\": \"state\" must be \"0\" or \"1\", not \"2\""},
      {Severity::Warning, "member \"colour\" is not one a host reads"},
  };
  ASSERT_EQ(review.findings.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(review.findings[k].severity, expected[k].severity) << k;
    EXPECT_EQ(review.findings[k].what, expected[k].what) << k;
    EXPECT_EQ(review.findings[k].where, "the information reply");
  }
  // What is well-formed is read: the enable callback and the two sound permission requests (asking for a function
  // that needs no permission does no harm).
  ASSERT_TRUE(review.info);
  EXPECT_EQ(review.info->callbacks[static_cast<std::size_t>(Callback::Enable)], 4096u);
  EXPECT_EQ(review.info->callbacks[static_cast<std::size_t>(Callback::GroupMessage)], 0u);
  ASSERT_EQ(review.info->permissions.size(), 2u);
  EXPECT_EQ(review.info->permissions[0].api, "发送群消息");
  // A host that refuses a malformed reply names the first error.
  std::string error;
  EXPECT_FALSE(CheckPluginInfo(Utf8ToCp936("{\"sdkv\":\"3.6.4\",\"appname\":\"x\",\"author\":7}"), &error));
  EXPECT_EQ(error, "member \"author\" must be a String, not an integer");
}

// Texts in UTF-8 are found in member values and member names, whether or not the reply is code page 936 as a whole,
// and a reply that is not code page 936 is still read for its other faults.
TEST(PluginInfo, FindsTextsInUtf8) {
  struct Case {
    std::string reply;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      // The UTF-8 of 星糖 is well-formed code page 936: the reply passes as such, mangled.
      {"{\"sdkv\":\"3.6.4\",\"appname\":\"星糖\",\"author\":\"a\",\"appv\":\"1\",\"describe\":\"d\",\"useproaddres\":8}",
       {"member \"appname\" holds \"星糖\" in UTF-8, which a host reads as \"鏄熺硸\": the reply's texts are code page 936"}},
      {Utf8ToCp936("{\"sdkv\":\"3.6.4\",\"appname\":\"星糖\",\"author\":\"墨川\",\"appv\":\"1\",\"describe\":\"d\","
                   "\"useproaddres\":8,\"data\":{\"needapilist\":{") +
           "\"输出日志\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"日志\"}}}}",
       {"warning: the member name \"输出日志\" in UTF-8, which a host reads as \"",
        "\" (in \"data.needapilist\"): the reply's texts are code page 936",
        "warning: member \"data.needapilist.输出日志.desc\" holds \"日志\" in UTF-8"}},
      // The UTF-8 of 有错的插件 ends in a byte that code page 936 reads as a lead byte without its trail byte.
      {Utf8ToCp936("{\"sdkv\":\"3.6.4\",\"author\":\"墨川\",") + "\"appname\":\"有错的插件\"}",
       {"error: the reply is not code page 936 text", "warning: member \"appname\" holds \"有错的插件\" in UTF-8",
        "error: member \"appv\" is missing"}},
  };
  for (const Case& c : cases) {
    InfoReview review = ReviewPluginInfo(c.reply);
    std::string all;
    for (const Finding& finding : review.findings) all += std::string(SeverityName(finding.severity)) + ": " + finding.what + "\n";
    for (const std::string& finding : c.findings) EXPECT_NE(all.find(finding), std::string::npos) << finding << "\n" << all;
    EXPECT_TRUE(review.info) << "read on\n" << all;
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
