// The path rules of the voice operations, for both path styles on both platforms: name parts, the resolution of
// relative inputs against the run directory, work bases cut inside the work name only, and the texts that cannot
// reach a tool unchanged.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hostapi/voice/tool_layout.h"
#include "hostapi/voice/voice_paths.h"
#include "tests/voice/tools/tool_calls.h"

namespace {

using xt::hostapi::voice::PathStyle;
namespace voice = xt::hostapi::voice;

// Expected texts are written as UTF-16 literals and converted here, so the bytes compared do not
// depend on the encoding of the source file.
std::string Gbk(std::u16string_view text) { return xt::test::voice::Utf16ToCp936(text); }

const char* StyleName(PathStyle style) { return style == PathStyle::Windows ? "Windows" : "Posix"; }

TEST(VoicePaths, NamePartIsWhatFollowsTheLastSeparator) {
  struct Case {
    PathStyle style;
    std::string path;
    std::string name;
  };
  // Windows style splits at both slashes and after a drive's colon, so "C:a.silk" gives "a.silk".
  // Posix style splits at "/" alone, which leaves "dir\a.silk" and "C:a.silk" as whole names. A
  // path that ends in a separator has an empty name part.
  const Case cases[] = {
      {PathStyle::Windows, "C:\\voice\\a.silk", "a.silk"},
      {PathStyle::Windows, "C:/voice/a.silk", "a.silk"},
      {PathStyle::Windows, "C:\\voice/sub\\a.b.silk", "a.b.silk"},
      {PathStyle::Windows, "a.silk", "a.silk"},
      {PathStyle::Windows, "C:a.silk", "a.silk"},
      {PathStyle::Windows, "\\\\server\\share\\x.amr", "x.amr"},
      {PathStyle::Windows, "C:\\voice\\", ""},
      // A trail byte 0x5C is part of its character, not a separator.
      {PathStyle::Windows, Gbk(u"C:\\语音\\乗.silk"), Gbk(u"乗.silk")},
      {PathStyle::Windows, Gbk(u"C:\\voice\\a乗"), Gbk(u"a乗")},
      {PathStyle::Posix, "/voice/a.silk", "a.silk"},
      {PathStyle::Posix, "a.silk", "a.silk"},
      {PathStyle::Posix, "dir\\a.silk", "dir\\a.silk"},
      {PathStyle::Posix, "C:a.silk", "C:a.silk"},
      {PathStyle::Posix, "/voice/", ""},
      {PathStyle::Posix, Gbk(u"/语音/乗.silk"), Gbk(u"乗.silk")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(voice::NamePart(c.style, c.path), c.name) << StyleName(c.style) << " " << c.path;
  }
}

TEST(VoicePaths, RelativeInputsAreResolvedAgainstTheRunDirectory) {
  struct Case {
    PathStyle style;
    std::string runDirectory;
    std::string path;
    std::string resolved;
  };
  // In Windows style a path that starts with one backslash takes only the drive or the share from
  // the run directory: "\a.silk" against "\\server\share\bot" gives "\\server\share\a.silk".
  // "D:a.silk" joins a run directory on the same drive, whatever the letter's case, while
  // "C:a.silk" names another drive and stays as it is. To Posix style, backslashes and drive
  // letters are ordinary characters. An empty path stays empty and does not turn into the run
  // directory, and an empty run directory counts as the current one.
  const Case cases[] = {
      {PathStyle::Windows, "D:\\bot", "C:\\x\\a.silk", "C:\\x\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "c:/x/a.silk", "c:/x/a.silk"},
      {PathStyle::Windows, "D:\\bot", "\\\\server\\share\\a.silk", "\\\\server\\share\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "a.silk", "D:\\bot\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "sub\\a.silk", "D:\\bot\\sub\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "-i", "D:\\bot\\-i"},
      {PathStyle::Windows, "D:\\bot", "--help.wav", "D:\\bot\\--help.wav"},
      {PathStyle::Windows, "D:\\bot", "\\voice\\a.silk", "D:\\voice\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "D:a.silk", "D:\\bot\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "d:a.silk", "D:\\bot\\a.silk"},
      {PathStyle::Windows, "D:\\bot", "C:a.silk", "C:a.silk"},
      {PathStyle::Windows, "D:\\bot", "", ""},
      {PathStyle::Windows, "D:", "a.silk", "D:\\a.silk"},
      {PathStyle::Windows, "D:", "\\a.silk", "D:\\a.silk"},
      {PathStyle::Windows, "\\\\server\\share\\bot", "\\a.silk", "\\\\server\\share\\a.silk"},
      {PathStyle::Windows, "\\\\server\\share\\bot", "a.silk", "\\\\server\\share\\bot\\a.silk"},
      {PathStyle::Windows, Gbk(u"D:\\机器人 乗"), "a.silk", Gbk(u"D:\\机器人 乗\\a.silk")},
      {PathStyle::Windows, "", "-i", ".\\-i"},
      {PathStyle::Posix, "/srv/bot", "/x/a.silk", "/x/a.silk"},
      {PathStyle::Posix, "/srv/bot", "a.silk", "/srv/bot/a.silk"},
      {PathStyle::Posix, "/srv/bot", "-i", "/srv/bot/-i"},
      {PathStyle::Posix, "/srv/bot", "dir\\a.silk", "/srv/bot/dir\\a.silk"},
      {PathStyle::Posix, "/srv/bot", "C:\\a.silk", "/srv/bot/C:\\a.silk"},
      {PathStyle::Posix, "/", "a.silk", "/a.silk"},
      {PathStyle::Posix, "/srv/bot", "", ""},
      {PathStyle::Posix, "", "-i", "./-i"},
  };
  for (const Case& c : cases) {
    std::string resolved = voice::ResolveAgainst(c.style, c.runDirectory, c.path);
    EXPECT_EQ(resolved, c.resolved) << StyleName(c.style) << " run directory " << c.runDirectory << ", " << c.path;
    // Checked for every case on top of the exact result: a path with a leading "-" would be taken
    // by a tool such as ffmpeg for an option, which is why "-i" has to come out as "D:\bot\-i" or
    // "./-i".
    EXPECT_TRUE(resolved.empty() || resolved.front() != '-') << resolved;
  }
}

TEST(VoicePaths, TheWorkBaseIsCutInsideTheWorkNameOnly) {
  struct Case {
    PathStyle style;
    std::string folder;
    std::string workName;
    std::string base;
  };
  // The cut is at the last "." of the work name, so "1234a.b.silk" keeps "1234a.b" and "1234x."
  // loses only its dot. Searching the joined path instead would find the dot of "bot.v2" when the
  // name has none, and "1234voice" would end up with the base "D:\bot", outside the voice cache.
  const Case cases[] = {
      // A run directory with a "." and an input without one: the base stays in the voice cache.
      {PathStyle::Windows, "D:\\bot.v2\\main\\data\\voice", "1234voice", "D:\\bot.v2\\main\\data\\voice\\1234voice"},
      {PathStyle::Windows, "D:\\bot.v2\\main\\data\\voice", "1234a.silk", "D:\\bot.v2\\main\\data\\voice\\1234a"},
      {PathStyle::Windows, "D:\\bot\\main\\data\\voice", "1234a.b.silk", "D:\\bot\\main\\data\\voice\\1234a.b"},
      {PathStyle::Windows, "D:\\bot\\main\\data\\voice", "1234.silk", "D:\\bot\\main\\data\\voice\\1234"},
      {PathStyle::Windows, "D:\\bot\\main\\data\\voice", "1234x.", "D:\\bot\\main\\data\\voice\\1234x"},
      {PathStyle::Windows, Gbk(u"D:\\乗"), Gbk(u"1234乗.silk"), Gbk(u"D:\\乗\\1234乗")},
      {PathStyle::Posix, "/srv/bot.v2/main/data/voice", "1234voice", "/srv/bot.v2/main/data/voice/1234voice"},
      {PathStyle::Posix, "/srv/bot/main/data/voice", "1234a.silk", "/srv/bot/main/data/voice/1234a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(voice::WorkBase(c.style, c.folder, c.workName), c.base) << c.folder << " + " << c.workName;
  }
}

// The style is an argument and not taken from the build, so both layouts are checked on either
// platform. The space in "bot host" must come through without quotes, as these are plain paths and
// not pieces of a command line.
TEST(VoicePaths, ToolLayoutsOfBothPlatforms) {
  voice::ToolLayout windows(PathStyle::Windows, "D:\\bot host");
  EXPECT_EQ(windows.ffmpeg(), "D:\\bot host\\main\\corn\\ffmpeg.exe");
  EXPECT_EQ(windows.silkDecoder(), "D:\\bot host\\main\\corn\\silk_v3_decoder.exe");
  EXPECT_EQ(windows.silkEncoder(), "D:\\bot host\\main\\corn\\silk_v3_encoder.exe");
  EXPECT_EQ(windows.voiceCache(), "D:\\bot host\\main\\data\\voice");
  voice::ToolLayout posix(PathStyle::Posix, "/srv/bot host");
  EXPECT_EQ(posix.ffmpeg(), "/srv/bot host/main/corn/ffmpeg");
  EXPECT_EQ(posix.silkDecoder(), "/srv/bot host/main/corn/silk_v3_decoder");
  EXPECT_EQ(posix.silkEncoder(), "/srv/bot host/main/corn/silk_v3_encoder");
  EXPECT_EQ(posix.voiceCache(), "/srv/bot host/main/data/voice");
  // A run directory ending in a character whose trail byte is 0x5C still gets its separator.
  voice::ToolLayout trail(PathStyle::Windows, Gbk(u"D:\\乗"));
  // The character is the bytes 0x81 0x5C. A join that looked at the last byte alone would take it
  // for a closing backslash and leave out the separator before "main".
  EXPECT_EQ(trail.ffmpeg(), Gbk(u"D:\\乗\\main\\corn\\ffmpeg.exe"));
}

TEST(VoicePaths, TextsThatWouldReachAToolChangedAreRefused) {
  struct Case {
    std::string word;
    bool passes;
  };
  // Quotes, "&", "|" and "%" pass, as does a leading "-": what counts is whether the bytes are
  // whole code page 936 characters, since the words are converted on their way to a tool. A lead
  // byte from 0x81 to 0xFE needs a trail byte from 0x40 to 0xFE other than 0x7F, so 0x30 lies
  // below the range and 0x7F in its gap. The "0" is written as \x30 because a plain digit would be
  // read as part of the escape before it.
  const Case cases[] = {
      {"plain", true},
      {"", true},
      {"a \"b\" & c | d % e", true},
      {"-leading", true},
      {Gbk(u"中文 语音 乗"), true},
      {"\x80", true},             // the euro sign, a single byte in this code page
      {"name\x81", false},        // a lead byte cut off at the end
      {"name\x81\x30.wav", false},  // a lead byte followed by no valid trail byte
      {"name\x81\x7F.wav", false},
  };
  for (const Case& c : cases) EXPECT_EQ(voice::PassesUnchanged(c.word), c.passes) << c.word;
}

}  // namespace
