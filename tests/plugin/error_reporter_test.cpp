// The ErrorReporter runs in a child process (a death test): the box's title and text reach standard error (on
// Windows through the XT_MESSAGE_BOX_TO_STDERR seam, so no modal box appears) and the process ends with exit code -1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bot/internal_fault.h"
#include "bot/system_text.h"
#include "host/text_convert.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "plugin/error_reporter.h"
#include "plugin/module.h"

namespace {

using xt::host::Utf8ToCp936;

#if defined(_WIN32)
constexpr int kExitMinusOne = -1;  // ExitProcess(-1): the exit code as the parent reads it
#else
constexpr int kExitMinusOne = 255;  // _exit(-1): the low eight bits
#endif

// Standard error as the child wrote it. On Windows GoogleTest reads the child's captured output in text mode, which
// turns CR LF into LF, so there both sides are compared with CR LF as LF (ErrorReporter.TextAndTitle checks the exact
// bytes on both platforms).
class StandardErrorIs : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit StandardErrorIs(std::string expected) : expected_(Comparable(std::move(expected))) {}
  bool MatchAndExplain(const std::string& actual, ::testing::MatchResultListener* /*listener*/) const override {
    return Comparable(actual) == expected_;
  }
  void DescribeTo(std::ostream* os) const override { *os << "is " << ::testing::PrintToString(expected_); }

 private:
  static std::string Comparable(std::string text) {
#if defined(_WIN32)
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
#endif
    return text;
  }
  std::string expected_;
};

::testing::Matcher<const std::string&> StandardError(std::string expected) {
  return ::testing::MakeMatcher(new StandardErrorIs(std::move(expected)));
}

bool BoxGoesToStandardError() {
  const char* value = std::getenv("XT_MESSAGE_BOX_TO_STDERR");
  return value != nullptr && std::string(value) == "1";
}

TEST(ErrorReporter, TextAndTitle) {
  std::string name = Utf8ToCp936("星糖");
  EXPECT_EQ(xt::plugin::ErrorReportTitle(name), Utf8ToCp936("插件运行出错：星糖")) << "no space after the colon";
  EXPECT_EQ(xt::plugin::ErrorReportText(name, -7, Utf8ToCp936("越界")),
            Utf8ToCp936("插件[星糖]运行时发生核类型错误\r\n\r\n错误代码：-7\r\n错误信息：\r\n越界"));
}

// The fault goes through the internal-fault hook that the registration's SetAppName installs, with the name it
// registered (a registration without a host: both texts null).
void FaultAfterRegistration() {
  xt::plugin::ModuleStart();
  xt::plugin::Initialise(nullptr, nullptr);
  xt::bot::ReportInternalFault(3, Utf8ToCp936("图片列表的抽取序号超出范围"));
}

TEST(ErrorReporterDeathTest, ShowsTheReportAndEndsTheProcessWithMinusOne) {
  if (!BoxGoesToStandardError()) GTEST_SKIP() << "XT_MESSAGE_BOX_TO_STDERR=1 is needed (ctest sets it)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string expected = Utf8ToCp936("插件运行出错：星糖") + "\n" +
                         Utf8ToCp936("插件[星糖]运行时发生核类型错误\r\n\r\n错误代码：3\r\n错误信息：\r\n"
                                     "图片列表的抽取序号超出范围") +
                         "\n";
  EXPECT_EXIT(FaultAfterRegistration(), ::testing::ExitedWithCode(kExitMinusOne),
              StandardError(expected));
}

TEST(ErrorReporterDeathTest, TheLatestNameIsShown) {
  if (!BoxGoesToStandardError()) GTEST_SKIP() << "XT_MESSAGE_BOX_TO_STDERR=1 is needed (ctest sets it)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fault = [] {
    xt::plugin::ModuleStart();
    xt::plugin::RegisterPluginName("first");
    xt::plugin::RegisterPluginName("second");
    xt::plugin::ErrorReporter(42, "boom");
  };
  std::string expected = Utf8ToCp936("插件运行出错：second\n插件[second]运行时发生核类型错误\r\n\r\n错误代码：42\r\n错误信息：\r\nboom\n");
  EXPECT_EXIT(fault(), ::testing::ExitedWithCode(kExitMinusOne), StandardError(expected));
}

}  // namespace
