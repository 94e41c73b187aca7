/*
 * Compares the stretch of a page between two markers with the expected text and reports through
 * one string, which is empty on success. On a difference it either rewrites that stretch or writes
 * the expected text to a separate file.
 */
#include "tests/support/generated_text.h"

#include <cstdlib>
#include <string>

#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace xt::test {

std::string CheckGeneratedText(std::string_view relative, std::string_view begin, std::string_view end,
                               const std::string& expected) {
  std::string path = SourcePath(relative);
  Bytes content;
  if (!platform::ReadWholeFile(path, &content)) return "cannot read " + std::string(relative);
  std::string page(content.view());
  std::size_t from = page.find(begin);
  // The search starts behind the begin marker, so an end marker earlier in the page is ignored.
  std::size_t to = from == std::string::npos ? std::string::npos : page.find(end, from + begin.size());
  if (from == std::string::npos || to == std::string::npos) {
    return std::string(relative) + " lacks the markers \"" + std::string(begin) + "\" and \"" + std::string(end) + "\"";
  }
  from += begin.size();
  if (page.compare(from, to - from, expected) == 0) return "";

  const char* update = std::getenv("XT_UPDATE_DOCS");
  if (update != nullptr && std::string_view(update) == "1") {
    // Only the text between the markers is swapped; both markers stay, so the next run finds the
    // same place.
    page.replace(from, to - from, expected);
    if (platform::WriteWholeFile(path, page.data(), page.size())) return "";
    return "cannot rewrite " + std::string(relative);
  }
  std::string name(relative);
  // Flattens the path into one file name: docs/api.md gives expected-docs-api.md.
  for (char& c : name) c = c == '/' || c == '\\' ? '-' : c;
  std::string regenerated = JoinPath(BinDirectory(), "expected-" + name);
  platform::WriteWholeFile(regenerated, expected.data(), expected.size());
  return std::string(relative) + " is out of date with the tables: run the test with XT_UPDATE_DOCS=1 to rewrite it, "
         "or replace the text between its markers by the content of " + regenerated;
}

}  // namespace xt::test
