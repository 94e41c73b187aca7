// The examples of docs/json.md. Each example is a block between "// example: <name>" and "// end" lines; the guide
// shows the same lines, and the last test checks that every code block of the guide is one of these blocks, word
// for word, so the guide's examples are code that compiles and passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_document.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace {

using namespace xt::json;

TEST(GuideExamples, LoadReadWrite) {
  // example: load-read-write
  JsonDocument document;
  int32_t code = 0;
  int32_t position = 0;
  if (!document.Load("{\"name\":\"demo\",\"list\":[1,2,3]}", kDecodeUnicodeEscapes, &code, &position)) {
    // code is one of the kParse... results, position the character where reading stopped
  }
  int64_t second = document.GetInt64At("list[1]");    // 2
  xt::Text name = document.GetTextAt("name");         // "demo", a Text the caller owns
  document.SetTextAt("data.needapilist.x.state", "1"); // creates data, needapilist and x
  document.SetInt64At("count", 3);
  xt::Text text = document.ToText();
  // {"name":"demo","list":[1,2,3],"data":{"needapilist":{"x":{"state":"1"}}},"count":3}
  // end
  EXPECT_EQ(second, 2);
  EXPECT_EQ(name, "demo");
  EXPECT_EQ(text, "{\"name\":\"demo\",\"list\":[1,2,3],\"data\":{\"needapilist\":{\"x\":{\"state\":\"1\"}}},\"count\":3}");
}

TEST(GuideExamples, WideForm) {
  // example: wide-form
  JsonDocument api;
  api.ParseW(u"{\"发送群消息\":4198400}");
  int64_t address = api.GetInt64AtW(u"发送群消息");   // one hash lookup, no allocation
  WideText key = api.KeyAtW(u"[0]");                  // u"发送群消息"
  xt::Bytes wideBytes = key.ToBytes();                // UTF-16LE characters and a zero character
  // end
  EXPECT_EQ(address, 4198400);
  EXPECT_EQ(key, u"发送群消息");
  EXPECT_EQ(wideBytes.size(), 12u);
}

TEST(GuideExamples, Paths) {
  // example: paths
  JsonDocument document;
  document.Load();
  document.SetTextAt("a.b[2].c", "x");       // {"a":{"b":[null,null,{"c":"x"}]}}
  document.SetTextAt("file\\.name", "y");    // the key "file.name"
  document.SetTextAt("list[]", "first");     // empty brackets append
  document.SetTextAt("list[]", "second");
  bool exists = document.ExistsAt("a.b[2]"); // true
  int32_t count = document.CountAt("list");  // 2
  // end
  EXPECT_TRUE(exists);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(document.ToText(),
            "{\"a\":{\"b\":[null,null,{\"c\":\"x\"}]},\"file.name\":\"y\",\"list\":[\"first\",\"second\"]}");
}

TEST(GuideExamples, ViewsAndClones) {
  // example: views
  JsonDocument document;
  document.Load("{\"users\":[{\"id\":1},{\"id\":2}]}");
  JsonView first = document.ChildAt("users", 0);  // shares the tree; valid while the document holds it
  first.SetInt64At("id", 10);
  std::vector<JsonView> users;
  document.ChildrenAt("users", users);           // one view per item
  JsonView copy = document.CloneAt("users[1]");  // owns a detached copy, freed with the view
  copy.SetInt64At("id", 20);                     // the document is not changed
  document.AppendCopyAt("users", copy);          // copies the clone into the tree
  // end
  EXPECT_EQ(users.size(), 2u);
  EXPECT_EQ(document.ToText(), "{\"users\":[{\"id\":10},{\"id\":2},{\"id\":20}]}");
}

// example: sort
int32_t ById(const JsonNode* first, const JsonNode* second, int32_t direction) {
  int64_t a = ReadInt64(GetMember(first, u"id"));
  int64_t b = ReadInt64(GetMember(second, u"id"));
  return direction * ((a > b) - (a < b));
}

void SortUsers(JsonDocument& document) {
  document.SortAt("users", ById, -1);    // by id, descending
  document.SortMembersAt("", false, true); // members by key, ignoring case
}
// end

TEST(GuideExamples, Sort) {
  JsonDocument document;
  document.Load("{\"users\":[{\"id\":1},{\"id\":3},{\"id\":2}],\"B\":1,\"a\":2}");
  SortUsers(document);
  EXPECT_EQ(document.ToText(), "{\"a\":2,\"B\":1,\"users\":[{\"id\":3},{\"id\":2},{\"id\":1}]}");
}

TEST(GuideExamples, Merge) {
  // example: merge
  JsonDocument settings;
  settings.Load("{\"window\":{\"width\":800}}");
  settings.MergeTextAt("", "{\"window\":{\"width\":1024,\"height\":768}}", kDecodeUnicodeEscapes, true);
  // {"window":{"width":1024,"height":768}}
  // end
  EXPECT_EQ(settings.ToText(), "{\"window\":{\"width\":1024,\"height\":768}}");
}

// The guide's code blocks are the blocks above.
TEST(GuideExamples, TheGuideShowsExactlyTheseExamples) {
  xt::Bytes guide;
  xt::Bytes source;
  ASSERT_TRUE(xt::platform::ReadWholeFile(xt::test::SourcePath("docs/json.md"), &guide));
  ASSERT_TRUE(xt::platform::ReadWholeFile(xt::test::SourcePath("tests/json/docs_examples_test.cpp"), &source));

  // The blocks of this file, without their common indentation.
  auto lines = [](std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      start = end + 1;
    }
    return out;
  };
  std::vector<std::string> examples;
  std::string current;
  bool inside = false;
  std::size_t indent = 0;
  for (const std::string& line : lines(source.view())) {
    std::size_t first = line.find_first_not_of(' ');
    std::string_view trimmed = first == std::string::npos ? std::string_view() : std::string_view(line).substr(first);
    if (trimmed.substr(0, 12) == "// example: ") {
      inside = true;
      indent = first;
      current.clear();
    } else if (inside && trimmed == "// end") {
      inside = false;
      examples.push_back(current);
    } else if (inside) {
      current += (line.size() >= indent ? line.substr(indent) : line) + "\n";
    }
  }
  ASSERT_EQ(examples.size(), 6u);

  std::vector<std::string> blocks;
  inside = false;
  for (const std::string& line : lines(guide.view())) {
    if (!inside && line == "```cpp") {
      inside = true;
      current.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.push_back(current);
    } else if (inside) {
      current += line + "\n";
    }
  }
  EXPECT_EQ(blocks.size(), examples.size());
  for (const std::string& block : blocks) {
    bool found = false;
    for (const std::string& example : examples) found |= example == block;
    EXPECT_TRUE(found) << "a code block of docs/json.md is not one of the compiled examples:\n" << block;
  }
}

}  // namespace
