// The counts the documentation states (how many operations the binding has, how many host functions the substitute
// host describes, where the catalogue ends) are the counts of the tables they come from. With XT_UPDATE_DOCS=1 in
// the environment a count that differs is rewritten in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "host/wire_table.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/operation_info.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace xt::test {
namespace {

struct DocumentedCount {
  const char* page;
  const char* phrase;  // the sentence the count stands in, with "{}" in its place
  std::size_t value;
};

std::string Escaped(std::string_view text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string escaped;
  for (char c : text) {
    if (special.find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

TEST(DocumentedCounts, AreTheCountsOfTheTables) {
  const std::size_t operations = hostapi::Operations().size();
  const std::size_t described = host::kHostFunctionCount;
  const auto catalogueEnd = static_cast<std::size_t>(hostapi::ApiCatalogue::kEntryCount);
  const DocumentedCount counts[] = {
      {"README.md", "`xingtang::hostapi`, {} operations, voice transcoding included", operations},
      {"README.md", "into {} C++ operations", operations},
      {"docs/hostapi.md", "one C++ operation per host function, {} in all", operations},
      {"docs/hostapi.md", "an index without an entry ({}, −1)", catalogueEnd},
      {"docs/xingtang-host.md", "initialise 初始化 with {} host functions described", described},
      {"docs/writing-a-plugin.md", "initialise 初始化 with {} host functions described", described},
  };
  const char* update = std::getenv("XT_UPDATE_DOCS");
  const bool rewrite = update != nullptr && std::string_view(update) == "1";
  for (const DocumentedCount& count : counts) {
    std::string path = SourcePath(count.page);
    Bytes content;
    ASSERT_TRUE(platform::ReadWholeFile(path, &content)) << count.page;
    std::string page(content.view());
    std::string phrase = count.phrase;
    std::size_t hole = phrase.find("{}");
    std::regex pattern(Escaped(phrase.substr(0, hole)) + "([0-9]+)" + Escaped(phrase.substr(hole + 2)));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(page, found, pattern)) << count.page << " no longer says: " << count.phrase;
    std::string value = std::to_string(count.value);
    if (found[1].str() == value) continue;
    if (rewrite) {
      page.replace(static_cast<std::size_t>(found.position(1)), static_cast<std::size_t>(found.length(1)), value);
      EXPECT_TRUE(platform::WriteWholeFile(path, page.data(), page.size())) << count.page;
      continue;
    }
    ADD_FAILURE() << count.page << " says " << found[0].str() << ", but the count is " << value
                  << " (XT_UPDATE_DOCS=1 rewrites it)";
  }
}

}  // namespace
}  // namespace xt::test
