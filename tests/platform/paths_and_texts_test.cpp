// The small text routines every layer shares: joining paths (code page 936 read character by character, UTF-8, both
// systems' separators), absolute paths, the UTF-8 encoder, and ASCII case folding.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_text.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace {

using xt::platform::PathStyle;
using xt::platform::PathText;

TEST(Paths, JoinAddsOneSeparatorOfTheStyle) {
  struct Case {
    const char* folder;
    const char* name;
    PathStyle style;
    PathText text;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\data", "img.txt", PathStyle::Windows, PathText::CodePage936, "C:\\data\\img.txt"},
      {"C:\\data\\", "img.txt", PathStyle::Windows, PathText::CodePage936, "C:\\data\\img.txt"},
      {"C:/data/", "img.txt", PathStyle::Windows, PathText::CodePage936, "C:/data/img.txt"},
      {"/srv/data", "img.txt", PathStyle::Posix, PathText::CodePage936, "/srv/data/img.txt"},
      {"/srv/data\\", "img.txt", PathStyle::Posix, PathText::CodePage936, "/srv/data\\/img.txt"},  // "\" is a name byte
      {"", "img.txt", PathStyle::Windows, PathText::CodePage936, "img.txt"},
      // A code page 936 character whose trail byte is 0x5C ("\xB1\x5C") does not end the folder with a separator.
      {"C:\\\xB1\x5C", "a", PathStyle::Windows, PathText::CodePage936, "C:\\\xB1\x5C\\a"},
      {"C:\\\xB1\x5C\\", "a", PathStyle::Windows, PathText::CodePage936, "C:\\\xB1\x5C\\a"},
      // In UTF-8 a byte below 0x80 is always a character of its own: "星\" ends with a separator.
      {"C:\\\xE6\x98\x9F\\", "a", PathStyle::Windows, PathText::Utf8, "C:\\\xE6\x98\x9F\\a"},
      {"C:\\\xE6\x98\x9F", "a", PathStyle::Windows, PathText::Utf8, "C:\\\xE6\x98\x9F\\a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xt::platform::JoinPath(c.folder, c.name, c.style, c.text), c.joined) << c.folder;
  }
}

TEST(Paths, AbsoluteInEachStyle) {
  struct Case {
    const char* path;
    bool windows;
    bool posix;
  };
  const Case cases[] = {
      {"/srv", true, true},    {"\\srv", true, false}, {"C:\\x", true, false}, {"c:x", true, false},
      {"1:\\x", false, false}, {"data", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xt::platform::IsAbsolutePath(c.path, PathStyle::Windows), c.windows) << c.path;
    EXPECT_EQ(xt::platform::IsAbsolutePath(c.path, PathStyle::Posix), c.posix) << c.path;
  }
}

TEST(Utf8, EncodesEveryCodePointAndReplacesWhatIsNone) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"a\u00E9", "a\xC3\xA9"},
      {u"\u661F", "\xE6\x98\x9F"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},        // a surrogate pair is one code point
      {u"\xD83D", "\xEF\xBF\xBD"},                  // a lone high surrogate
      {u"x\xDE00y", "x\xEF\xBF\xBDy"},              // a lone low surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(xt::platform::Utf16ToUtf8(c.utf16), c.utf8);
  std::string beyond;
  xt::platform::AppendUtf8(beyond, 0x110000);
  EXPECT_EQ(beyond, "\xEF\xBF\xBD") << "above U+10FFFF";
}

TEST(AsciiText, FoldsAsciiLettersOnly) {
  static_assert(xt::platform::EqualsAsciiFolded("Set-Cookie", "sET-cOOKIE"));
  static_assert(!xt::platform::EqualsAsciiFolded("cookie", "cookies"));
  EXPECT_FALSE(xt::platform::EqualsAsciiFolded("\xC0", "\xE0")) << "Latin-1 letters are no ASCII letters";
  EXPECT_FALSE(xt::platform::EqualsAsciiFolded("[", "{")) << "only letters fold, not their neighbours";
  EXPECT_EQ(xt::platform::UpperAscii('z'), 'Z');
  EXPECT_EQ(xt::platform::LowerAscii('@'), '@');
}

}  // namespace
