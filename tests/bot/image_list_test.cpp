// The ImageList pieces: the line breaks, the split and the draw (the path join and the safe creation are the kit's:
// tests/kit/data_folder_test.cpp).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/event_codes.h"
#include "bot/image_list.h"
#include "bot/settings.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/run_directory.h"
#include "tests/support/test_paths.h"

namespace {

// Runs both steps in the order they depend on each other: the breaks are normalised first, then
// the text is split. A break after the last line adds no piece, so "a\r\nb\r\n" gives two, but a
// blank line counts as a piece, so "\r\n\r\n" gives two empty ones.
TEST(ImageList, LineBreaksAndPieces) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"one line", "a", {"a"}},
      {"LF", "a\nb", {"a", "b"}},
      {"CR LF with a final break", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb", {"a", "b"}},
      {"one blank CR LF line survives", "a\r\n\r\nb", {"a", "", "b"}},
      {"two blank LF lines become one", "a\n\n\nb", {"a", "", "b"}},
      {"empty", "", {}},
      {"only breaks", "\r\n\r\n", {"", ""}},
      {"leading break", "\na", {"", "a"}},
  };
  for (const Case& c : cases) {
    // Held in a variable because the pieces are read as views; got then copies them for the
    // comparison.
    xt::Text normal = xt::bot::NormaliseLineBreaks(c.text);
    std::vector<std::string> got;
    for (std::string_view piece : xt::bot::SplitImageList(normal.view())) got.emplace_back(piece);
    EXPECT_EQ(got, c.pieces) << c.what;
  }
}

TEST(ImageList, TheDrawCoversEveryLineAndDiffersWithinOneMillisecond) {
  // Zero lines and one line both give 0, so the index alone does not tell a caller that the list
  // is empty.
  EXPECT_EQ(xt::bot::DrawIndex(0), 0u);
  EXPECT_EQ(xt::bot::DrawIndex(1), 0u);
  std::set<std::size_t> seen;
  // With an even draw, the chance that 600 rounds miss a given one of the five indexes is
  // (4/5)^600, about 10^-58.
  for (int i = 0; i < 600; ++i) {
    std::size_t index = xt::bot::DrawIndex(5);
    ASSERT_LT(index, 5u);
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), 5u);
  // Draws in a tight loop share their tick; the running offset still moves the seed.
  int differing = 0;
  // Two even draws from 1000 agree once in 1000 pairs; the bound below tolerates up to nine equal
  // pairs in 100.
  for (int i = 0; i < 100; ++i) differing += xt::bot::DrawIndex(1000) != xt::bot::DrawIndex(1000) ? 1 : 0;
  EXPECT_GT(differing, 90);
}

// The embedded default list has the form OnEnable promises: HTTPS URLs, CR LF between lines, no empty line, no line
// break after the last one. This checks whatever XT_DEFAULT_IMAGE_LIST names.
TEST(ImageList, TheDefaultListHasItsForm) {
  std::string_view list = xt::bot::DefaultImageList();
  ASSERT_FALSE(list.empty());
  EXPECT_NE(list.back(), '\n');
  EXPECT_NE(list.back(), '\r');
  std::size_t lines = 0;
  std::size_t start = 0;
  // The comparison is <= on purpose: after a final CR LF, start equals the size, the line is empty
  // and the prefix check fails.
  while (start <= list.size()) {
    std::size_t end = list.find("\r\n", start);
    std::string_view line = list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++lines;
    EXPECT_EQ(line.substr(0, 8), "https://") << "line " << lines << ": " << line;
    // Catches a lone CR or LF, which the search for CR LF does not split at.
    EXPECT_EQ(line.find_first_of("\r\n\t "), std::string_view::npos) << "line " << lines << ": " << line;
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  EXPECT_GT(lines, 1u);
  std::string_view referer = xt::bot::DefaultRefererUrl();
  EXPECT_EQ(referer.substr(0, 8), "https://");
}

// The rows also fix the precedence: equal accounts win over type 141, and subtype 201 has a
// meaning only under type 141, so type 5 with 201 is kOtherType.
TEST(EventCodes, Classification) {
  struct Case {
    int64_t first;
    int64_t second;
    int32_t type;
    int32_t subtype;
    xt::bot::PrivateMessageKind kind;
  } cases[] = {
      {1, 1, 141, 0, xt::bot::PrivateMessageKind::kOwnAccount},
      {1, 2, 141, 0, xt::bot::PrivateMessageKind::kSubtype0},
      {1, 2, 141, 1, xt::bot::PrivateMessageKind::kSubtype1},
      {1, 2, 141, 129, xt::bot::PrivateMessageKind::kSubtype129},
      {1, 2, 141, 201, xt::bot::PrivateMessageKind::kSubtype201},
      {1, 2, 141, 7, xt::bot::PrivateMessageKind::kOtherSubtype},
      {1, 2, 166, 0, xt::bot::PrivateMessageKind::kType166},
      {1, 2, 5, 201, xt::bot::PrivateMessageKind::kOtherType},
  };
  for (const Case& c : cases) {
    XtPrivateMessageEvent event{};
    event.firstAccount = c.first;
    event.secondAccount = c.second;
    event.typeCode = c.type;
    event.subtypeCode = c.subtype;
    EXPECT_EQ(xt::bot::ClassifyPrivateMessage(event), c.kind) << c.type << "/" << c.subtype;
  }
  int known = 0;
  for (int32_t code = -10; code < 1000; ++code) known += xt::bot::IsKnownFrameworkEvent(code) ? 1 : 0;
  // Pins the size of the known set between -10 and 999; adding or removing a code there means
  // changing this number.
  EXPECT_EQ(known, 71);
  EXPECT_FALSE(xt::bot::IsKnownFrameworkEvent(30));
}

}  // namespace
