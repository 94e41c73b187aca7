// JsonDocument: loading, parsing, closing, and the typed reads and writes HostApi and the information builder use.
#include <gtest/gtest.h>

#include <string>

#include "json/json_document.h"
#include "json/json_node.h"
#include "json/json_path.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::Gbk;

TEST(JsonDocument, NewDocumentHasNoRootAndLoadMakesAnEmptyObject) {
  JsonDocument document;
  EXPECT_FALSE(document.HasRoot());
  EXPECT_EQ(document.IsLockReady(), 0);
  EXPECT_TRUE(document.Load());
  EXPECT_TRUE(document.HasRoot());
  EXPECT_EQ(document.IsLockReady(), 1);
  EXPECT_EQ(document.TypeAt(), JsonType::Object);
  EXPECT_EQ(document.ToText(), "{}");
}

TEST(JsonDocument, LoadWithoutTextLeavesTheOutputsUntouched) {
  JsonDocument document;
  int32_t code = 77;
  int32_t position = 88;
  EXPECT_TRUE(document.Load(std::nullopt, 1, &code, &position));
  EXPECT_EQ(code, 77);
  EXPECT_EQ(position, 88);
  EXPECT_TRUE(document.Load(std::string_view(), 1, &code, &position));  // given but empty: parsed, succeeds
  EXPECT_EQ(code, 0);
  EXPECT_EQ(position, 0);
}

TEST(JsonDocument, LoadReplacesTheTreeAndParseRefillsTheRoot) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("{\"a\":1}"));
  ASSERT_TRUE(document.Load("[1,2]"));
  EXPECT_EQ(document.TypeAt(), JsonType::Array);
  JsonNode* root = document.GetRoot();
  ASSERT_TRUE(document.Parse("{}"));
  EXPECT_EQ(document.GetRoot(), root);
  EXPECT_EQ(document.ToText(), "{}");
  EXPECT_TRUE(document.Load());
  EXPECT_EQ(document.ToText(), "{}");
}

TEST(JsonDocument, ParseReportsCodeAndPosition) {
  struct Case {
    const char* text;
    bool ok;
    int32_t code;
    int32_t position;
  } cases[] = {
      {"{\"a\":1}", true, 0, 0},
      {"{\"a\":1", false, kParseUnclosed, 7},
      {"{\"a\" 1}", false, kParseBadStructure, 5},
      {"", true, 0, 0},
  };
  for (const Case& c : cases) {
    JsonDocument document;
    int32_t code = 99;
    int32_t position = 99;
    EXPECT_EQ(document.Parse(c.text, 1, &code, &position), c.ok) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(position, c.position) << test::Caret(c.text, position);
  }
}

TEST(JsonDocument, ParseWOfAnEmptyViewIsNoInput) {
  JsonDocument document;
  int32_t code = 0;
  EXPECT_FALSE(document.ParseW(std::u16string_view(), 1, &code));
  EXPECT_EQ(code, kParseNoInput);
  EXPECT_TRUE(document.ParseW(std::u16string_view(u"\0", 1), 1, &code));
  EXPECT_EQ(code, kParseOk);
}

TEST(JsonDocument, CloseFreesTheTreeAndOperationsStillAnswer) {
  JsonDocument document;
  document.Close();  // never loaded: nothing happens, and the document stays as it was made
  EXPECT_FALSE(document.HasRoot());
  EXPECT_EQ(document.IsLockReady(), 0);
  EXPECT_EQ(document.ToText(), "");
  ASSERT_TRUE(document.Load("{\"a\":5}"));
  document.Close();
  EXPECT_FALSE(document.HasRoot());
  EXPECT_EQ(document.IsLockReady(), 0);
  document.Close();  // twice is harmless
  EXPECT_EQ(document.GetInt64At("a"), 0);
  EXPECT_EQ(document.GetInt64AtW(u"a"), 0);
  EXPECT_FALSE(document.ExistsAt("a"));
  EXPECT_EQ(document.GetTextAt("a"), "");
  EXPECT_FALSE(document.SetTextAt("a", "x"));  // the information builder writes after Close and expects a return
  EXPECT_FALSE(document.SetInt64At("b", 1));
  EXPECT_EQ(document.ToText(), "");
  ASSERT_TRUE(document.Parse("{\"c\":3}"));  // a closed document parses again into a new root
  EXPECT_EQ(document.GetInt64At("c"), 3);
}

TEST(JsonDocument, HostDescriptionLookups) {
  // The shape of the host's API description: API name -> function address.
  JsonDocument document;
  std::string description = "{" + Gbk(u"\"发送群消息\"") + ":4198400,\"getcookie\":\"123\",\"b\":true,\"r\":-2.9}";
  ASSERT_TRUE(document.Parse(description));
  EXPECT_EQ(document.GetInt64AtW(u"发送群消息"), 4198400);
  EXPECT_EQ(document.GetInt64At(Gbk(u"发送群消息")), 4198400);
  EXPECT_EQ(document.GetInt64AtW(std::u16string_view(u"getcookie\0tail", 14)), 123);  // read up to the first zero
  EXPECT_EQ(document.GetInt64At("b"), 1);
  EXPECT_EQ(document.GetInt64At("r"), -2);
  EXPECT_EQ(document.GetInt64At("missing"), 0);
  EXPECT_EQ(document.GetInt64At(), 0);  // the root is an Object
}

TEST(JsonDocument, KeyLookupsFindWhatThePathFinds) {
  // GetInt64AtW reads a short plain key without splitting the path: every path of four to eight units over units
  // that end a key run and units that do not (CJK, "^" just above "]", letters) finds what the splitter finds.
  JsonDocument document;
  ASSERT_TRUE(document.ParseW(u"{}"));
  JsonNode* root = document.GetRoot();
  const char16_t kKeyUnits[] = {u'a', u'\u4e2d', u'^'};
  int64_t value = 1;
  for (std::size_t length = 4; length <= 6; ++length) {
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < length; ++k) combinations *= 3;
    for (std::size_t code = 0; code < combinations; ++code) {
      std::u16string key;
      for (std::size_t k = 0, rest = code; k < length; ++k, rest /= 3) key += kKeyUnits[rest % 3];
      ASSERT_TRUE(PutMember(root, key, NewIntegerNode(JsonHeap::Module(), value++)));
    }
  }
  const char16_t kPathUnits[] = {u'a', u'\u4e2d', u'^', u'.', u'[', u']', u'\\', u'0', u'A'};
  uint64_t state = 936;
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::u16string path;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::size_t length = 4 + (state >> 33) % 5;
    for (std::size_t k = 0; k < length; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Mostly key units, so that many paths are plain keys of the document.
      std::size_t pick = (state >> 33) % 16;
      path += kPathUnits[pick < 9 ? pick % 3 : pick - 7 < 9 ? pick - 7 : 0];
    }
    int64_t expected = ReadInt64(FindNode(root, path));
    found += expected != 0;
    ASSERT_EQ(document.GetInt64AtW(path), expected) << test::Narrow(path);
  }
  EXPECT_GT(found, 500);  // the paths reached the keys, not only misses
}

TEST(JsonDocument, InformationBuilderWrites) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  EXPECT_TRUE(document.SetTextAt("sdkv", "2.9.2"));
  EXPECT_TRUE(document.SetTextAt("appname", Gbk(u"星糖")));
  EXPECT_TRUE(document.SetInt64At("groupmsaddres", -1));
  EXPECT_TRUE(document.SetTextAt("data.needapilist.getcookie.state", "1"));
  EXPECT_TRUE(document.SetTextAt("data.needapilist.getcookie.safe", "1"));
  EXPECT_EQ(document.ToText(), "{\"sdkv\":\"2.9.2\",\"appname\":\"" + Gbk(u"星糖") +
                                   "\",\"groupmsaddres\":-1,\"data\":{\"needapilist\":{\"getcookie\":"
                                   "{\"state\":\"1\",\"safe\":\"1\"}}}}");
  EXPECT_EQ(document.ToText("data", true),
            "{\r\n\t\"needapilist\":{\r\n\t\t\"getcookie\":{\r\n\t\t\t\"state\":\"1\",\r\n\t\t\t\"safe\":\"1\"\r\n"
            "\t\t}\r\n\t}\r\n}");
}

TEST(JsonDocument, CatalogueReads) {
  JsonDocument catalogue;
  ASSERT_TRUE(catalogue.Load());
  ASSERT_TRUE(catalogue.SetTextAt("API[0]", "a"));
  ASSERT_TRUE(catalogue.SetTextAt("API[1]", "b"));
  EXPECT_TRUE(catalogue.ExistsAt("API[1]"));
  EXPECT_FALSE(catalogue.ExistsAt("API[2]"));
  EXPECT_FALSE(catalogue.ExistsAt(""));
  EXPECT_EQ(catalogue.GetTextAt("API[1]"), "b");
  EXPECT_EQ(catalogue.ToText(), "{\"API\":[\"a\",\"b\"]}");
}

TEST(JsonDocument, ToTextOptions) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("{\"q\":\"a\\\"b\"}"));
  EXPECT_EQ(document.ToText(), "{\"q\":\"a\\\"b\"}");
  EXPECT_EQ(document.ToText("", false, false), "{\"q\":\"a\"b\"}");
  EXPECT_EQ(document.ToText("", false, true, 1), "{\"q\":\"a\\\"b\"}");  // a tiny first buffer grows
  EXPECT_EQ(document.ToText("q"), "\"a\\\"b\"");
  EXPECT_EQ(document.ToText("missing"), "");
  EXPECT_EQ(document.ToTextW(), u"{\"q\":\"a\\\"b\"}");
}

}  // namespace
}  // namespace xt::json
