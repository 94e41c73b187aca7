// Format and Log: every kind of argument, the escapes, the encodings they are taken in, and the lines "输出日志"
// receives from a Log with and without its own colours. The host is the in-process recording stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "hostapi/host_api.h"
#include "kit/format.h"
#include "kit/log.h"

namespace {

using xt::host::Utf8ToCp936;
using xt::kit::Format;

TEST(KitFormat, EveryKindOfArgument) {
  const std::string gbk = Utf8ToCp936("星糖");
  const xt::Text text(gbk);
  // A typed null pointer, so that Format sees a C string rather than std::nullptr_t.
  const char* none = nullptr;
  // got is computed while the array is built, so the loop only compares. In {{{}}} the outer pairs
  // give one brace each and the inner {} takes the argument, so 1 becomes {1}. The emoji is two
  // UTF-16 units that the code page lacks, and it comes out as two question marks.
  struct Case {
    const char* what;
    xt::Text got;
    std::string expected;  // UTF-8, compared in code page 936
  } cases[] = {
      {"no placeholder", Format(u"只有文字"), "只有文字"},
      {"escaped braces", Format(u"{{}} {{{}}}", 1), "{} {1}"},
      {"code page 936 bytes as they are", Format(u"[{}|{}|{}]", gbk, text, std::string_view(gbk)), "[星糖|星糖|星糖]"},
      {"a null C string is empty", Format(u"[{}]", none), "[]"},
      {"UTF-16, converted", Format(u"{}{}", u"骰子", std::u16string(u"：")), "骰子："},
      {"UTF-8, converted", Format(u"{}", xt::kit::Utf8{"天气"}), "天气"},
      {"integers", Format(u"{} {} {} {}", INT64_MIN, UINT64_MAX, static_cast<int8_t>(-5), static_cast<uint16_t>(7)),
       "-9223372036854775808 18446744073709551615 -5 7"},
      {"bool", Format(u"{} {}", true, false), "true false"},
      {"reals as %.13g", Format(u"{} {} {} {} {}", 0.1, 1e20, 23.5f, -0.0, 1.0 / 3),
       "0.1 1e+20 23.5 -0 0.3333333333333"},
      {"not finite",
       Format(u"{} {}", std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()),
       "nan -inf"},
      {"what the code page lacks", Format(u"{}", u"\U0001F600"), "??"},
      {"placeholders at both ends", Format(u"{}中{}", 1, 2), "1中2"},
      {"the empty pattern", Format(u""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, Utf8ToCp936(c.expected)) << c.what;
}

class KitLog : public ::testing::Test {
 protected:
  void SetUp() override {
    xt::host::ResetStandIns();
    xt::host::SetExpectedKey("key");
    // The key must equal the one set as expected on the line above; Lines checks the match on
    // every recorded call.
    api_.Init(xt::hostapi::ApiDescription(xt::host::ApiDescription()), xt::hostapi::PluginKey("key"));
  }
  void TearDown() override { xt::host::ResetStandIns(); }

  struct Line {
    std::string text;  // code page 936
    int64_t textColour;
    int64_t backgroundColour;
  };
  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. at()
  // throws if a call has fewer than three arguments, so a short call fails the test instead of
  // being read past its end.
  static std::vector<Line> Lines() {
    std::vector<Line> lines;
    for (const xt::host::RecordedCall& call : xt::host::RecordedCallsTo("输出日志")) {
      EXPECT_TRUE(call.keyMatches);
      lines.push_back({call.arguments.at(0).bytes, call.arguments.at(1).integer, call.arguments.at(2).integer});
    }
    return lines;
  }

  xt::hostapi::HostApi api_;
};

TEST_F(KitLog, EachLineIsOneCallWithThePrefix) {
  xt::kit::Log log(api_, u"骰子：");
  log.Write(u"已启用，{} 个命令", 2);
  // WriteLine is given finished code page 936 bytes, while Write takes a UTF-16 pattern with
  // arguments; both get the prefix.
  log.WriteLine(Utf8ToCp936("原样"));
  xt::kit::Log bare(api_);
  bare.Write(u"没有前缀");
  std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, Utf8ToCp936("骰子：已启用，2 个命令"));
  EXPECT_EQ(lines[1].text, Utf8ToCp936("骰子：原样"));
  EXPECT_EQ(lines[2].text, Utf8ToCp936("没有前缀"));
  // Covers both logs, since neither was given colours of its own.
  for (const Line& line : lines) {
    EXPECT_EQ(line.textColour, 0x8000) << "the host's default text colour";
    EXPECT_EQ(line.backgroundColour, 0xFFFFFF) << "the host's default background";
  }
}

TEST_F(KitLog, ItsOwnColours) {
  // The background 0 is a real colour here: it has to arrive as 0 and not be replaced by the
  // default 0xFFFFFF.
  xt::kit::Log log(api_, Utf8ToCp936("前缀："), xt::kit::LogColours{0xFF0000, 0});
  log.Write(u"红色");
  std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, Utf8ToCp936("前缀：红色"));
  EXPECT_EQ(lines[0].textColour, 0xFF0000);
  EXPECT_EQ(lines[0].backgroundColour, 0);
}

}  // namespace
