// The example of docs/xingtang-host.md, compiled and run here; a test checks that the page shows it word for word.
#include <gtest/gtest.h>

// -- example begin
#include <string>

#include "contract/host_contract.h"
#include "host/stand_in_host.h"

// Registers a plugin through its export while the host says it is still starting up: a plugin must ask, with the
// PluginKey it was given, and then answer with the empty text.
bool AnswersEmptyWhileTheHostStarts(XtInitialiseFunction initialise) {
  xt::host::ResetStandIns();
  xt::host::SetAnswer("框架正在初始化", {.integer = 1});
  std::string description = xt::host::ApiDescription({.leaveOut = {"发送群消息"}});
  const char* reply = initialise(description.c_str(), "the key");
  auto calls = xt::host::RecordedCallsTo("框架正在初始化");
  return reply != nullptr && *reply == '\0' && calls.size() == 1 && calls[0].key == "the key";
}
// -- example end

#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace {

#if defined(_WIN32)
constexpr const char* kPlugin = "xt_test_plugin.dll";
#else
constexpr const char* kPlugin = "xt_test_plugin.so";
#endif

std::string Read(const std::string& path) {
  xt::Bytes content;
  return xt::platform::ReadWholeFile(path, &content) ? std::string(content.view()) : std::string();
}

// The text between two marker lines of a file.
std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
  auto from = text.find(begin);
  auto to = text.find(end);
  if (from == std::string::npos || to == std::string::npos) return {};
  from = text.find('\n', from) + 1;
  return text.substr(from, to - from);
}

TEST(DocsExample, RunsAgainstTheTestPlugin) {
  auto* plugin = xt::platform::OpenLibrary(xt::test::JoinPath(xt::test::BinDirectory(), kPlugin));
  ASSERT_NE(plugin, nullptr);
  auto initialise = reinterpret_cast<XtInitialiseFunction>(xt::platform::FindSymbol(plugin, XT_EXPORT_NAME));
  ASSERT_NE(initialise, nullptr);
  EXPECT_TRUE(AnswersEmptyWhileTheHostStarts(initialise));
  xt::host::ResetStandIns();
  xt::platform::CloseLibrary(plugin);
}

TEST(DocsExample, IsThePagesExampleWordForWord) {
  std::string page = Read(xt::test::SourcePath("docs/xingtang-host.md"));
  std::string source = Read(xt::test::SourcePath("tests/host/docs_example_test.cpp"));
  std::string example = Between(source, "// -- example begin", "// -- example end");
  ASSERT_FALSE(example.empty());
  EXPECT_NE(page.find("```cpp\n" + example + "```"), std::string::npos) << example;
}

}  // namespace
