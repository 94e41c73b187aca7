// Documentation that is generated from the tables: a test compares the text a page holds between two markers with
// what the tables make of it, so that a page never drifts from the code.
//
// With XT_UPDATE_DOCS=1 in the environment the page is rewritten in place (after adding a row to a table:
// `XT_UPDATE_DOCS=1 ctest --preset linux -R '^(hostapi|host|examples)$'`); otherwise a difference leaves the expected
// text next to the test program and is reported.
#pragma once

#include <string>
#include <string_view>

namespace xt::test {

// Checks the text between the line `begin` (which ends with a line break) and `end` in the repository file
// `relative`. Empty when it holds `expected` (or has just been rewritten to hold it); otherwise a message that
// says what to do.
std::string CheckGeneratedText(std::string_view relative, std::string_view begin, std::string_view end,
                               const std::string& expected);

}  // namespace xt::test
