// Starting processes: every word arrives as exactly one argument on both platforms, exit codes come back, a
// missing program is a failure and not a hang, and the message-box seam writes to standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/codepage936.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_paths.h"

namespace {

using xt::Text;
using namespace xt::platform;

std::string Gbk(const std::u16string& wide) {
  std::string out(WideToGbkLength(wide.data(), wide.size()), '\0');
  WideToGbk(wide.data(), wide.size(), out.data());
  return out;
}

std::string Recorder() {
#if defined(_WIN32)
  return xt::test::JoinPath(xt::test::BinDirectory(), "xt_argv_recorder.exe");
#else
  return xt::test::JoinPath(xt::test::BinDirectory(), "xt_argv_recorder");
#endif
}

// The words the recorder wrote, each ended by a zero byte.
std::vector<std::string> Recorded(const std::string& file) {
  xt::Bytes content;
  std::vector<std::string> words;
  if (!ReadWholeFile(file, &content)) return words;
  std::string_view rest = content.view();
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return words;
}

TEST(RunProcess, EveryWordArrivesAsOneArgument) {
  xt::test::TemporaryDirectory folder;
  std::string file = folder.File("words.bin");
  const std::vector<std::string> words = {
      "plain",
      "with space",
      "  leading and trailing  ",
      "tab\there",
      "quote\"inside",
      "\"",
      "\"\"",
      "\"quoted\"",
      "back\\slash",
      "trailing\\",
      "trailing two\\\\",
      "\\\"",
      "two\\\\\"quote",
      "C:\\Program Files\\dir\\",
      "&",
      "|",
      "a&b|c>d<e^f",
      "%PATH%",
      "$HOME",
      "*",
      "?",
      "'single'",
      "-leading",
      "--flag=value",
      "",
      Gbk(u"中文 星糖"),
      Gbk(u"乗\\"),  // a character whose trail byte is 0x5C in code page 936, then a backslash
  };
  std::vector<Text> arguments = {Text("record"), Text(file), Text("0")};
  for (const std::string& word : words) arguments.emplace_back(word);
  ProcessOutcome outcome = RunProcess(Recorder(), arguments);
  ASSERT_TRUE(outcome.started) << Recorder();
  EXPECT_EQ(outcome.exitCode, 0);
  std::vector<std::string> got = Recorded(file);
  ASSERT_EQ(got.size(), words.size());
  for (std::size_t k = 0; k < words.size(); ++k) EXPECT_EQ(got[k], words[k]) << "word " << k;
}

TEST(RunProcess, NoWordsAtAll) {
  xt::test::TemporaryDirectory folder;
  std::string file = folder.File("none.bin");
  ProcessOutcome outcome = RunProcess(Recorder(), {Text("record"), Text(file), Text("0")});
  ASSERT_TRUE(outcome.started);
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(Recorded(file).empty());
}

TEST(RunProcess, ExitCodesComeBack) {
  xt::test::TemporaryDirectory folder;
  for (int code : {0, 1, 7, 200}) {
    ProcessOutcome outcome =
        RunProcess(Recorder(), {Text("record"), Text(folder.File("x.bin")), Text(std::to_string(code))});
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, code);
  }
}

TEST(RunProcess, ProgramsThatCannotStartFail) {
  xt::test::TemporaryDirectory folder;
  const std::string missing[] = {
      folder.File("no-such-program"),
      folder.File("no-such-program.exe"),
      folder.path(),  // a directory
      "",
      std::string("bad\0name", 8),
  };
  for (const std::string& program : missing) {
    ProcessOutcome outcome = RunProcess(program, {Text("x")});
    EXPECT_FALSE(outcome.started) << program;
  }
  // A word that cannot be passed is refused before anything starts.
  EXPECT_FALSE(RunProcess(Recorder(), {Text("record"), Text(std::string_view("a\0b", 3))}).started);
  EXPECT_FALSE(CanPassAsArgument(std::string_view("a\0b", 3)));
  EXPECT_TRUE(CanPassAsArgument("a b \"c\""));
}

// The ErrorReporter's box goes to standard error when XT_MESSAGE_BOX_TO_STDERR is 1 (ctest sets it for every test
// program), so no test ever shows a modal box. Shown in a child whose standard error is a file.
TEST(MessageBox, SeamWritesTitleAndTextToStandardError) {
  const char* seam = std::getenv("XT_MESSAGE_BOX_TO_STDERR");
  ASSERT_TRUE(seam != nullptr && std::string_view(seam) == "1")
      << "run with XT_MESSAGE_BOX_TO_STDERR=1 (ctest sets it), or a box would be shown";
  xt::test::TemporaryDirectory folder;
  std::string file = folder.File("stderr.txt");
  ProcessOutcome outcome = RunProcess(Recorder(), {Text("box"), Text(file)});
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exitCode, 0);
  xt::Bytes written;
  ASSERT_TRUE(ReadWholeFile(file, &written));
  EXPECT_EQ(written.view(), Gbk(u"插件运行出错：星糖\n插件运行时发生错误\r\n错误代码：7\n"));
}

}  // namespace
