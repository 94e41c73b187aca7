// The fixture of the voice tests that run the tools: a run directory of the test's own, whose name needs quoting on
// every platform (spaces, "&", "%", Chinese), with the tools it asks for in main/corn recording their calls, and
// a log that keeps the lines; plus the checks of recorded calls and work bases.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/voice/voice_log.h"
#include "hostapi/voice/voice_transcoder.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"
#include "tests/voice/tools/voice_tool_support.h"

namespace xt::test::voice {

inline std::string Gbk(std::u16string_view text) { return Utf16ToCp936(text); }

// Keeps every line written to it. Thread-safe.
class RecordingLog final : public hostapi::voice::VoiceLog {
 public:
  void Write(std::string_view line) noexcept override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// The log lines of the three operations, as the host's users read them.
struct ExpectedLines {
  std::string toolsMissing, inputMissing, pathRefused, done;
};
inline ExpectedLines Mp3Lines() {
  return {Gbk(u"silk解码->corn文件夹缺少语音转码库，请自行到官网或交流群下载"), Gbk(u"silk解码->音频文件不存在"),
          Gbk(u"silk解码->音频文件路径含有无法原样传给转码工具的字符"), Gbk(u"silk解码->解码完成")};
}
inline ExpectedLines SilkLines() {
  return {Gbk(u"silk解码->corn文件夹缺少语音转码库，请自行到官网或交流群下载"), Gbk(u"silk解码->音频文件不存在"),
          Gbk(u"silk解码->音频文件路径含有无法原样传给转码工具的字符"), Gbk(u"silk编码->编码完成")};
}
inline ExpectedLines AmrLines() {
  return {Gbk(u"amr解码->corn文件夹缺少语音转码库，请自行到官网或交流群下载"), Gbk(u"amr解码->音频文件不存在"),
          Gbk(u"amr解码->音频文件路径含有无法原样传给转码工具的字符"), Gbk(u"amr编码->编码完成")};
}

inline const std::vector<std::string> kAllTools = {"ffmpeg", "silk_v3_decoder", "silk_v3_encoder"};

// Checks a recorded call: argv is the program followed by exactly these words, no descriptor was inherited, and on
// Windows the command line starts with the program quoted as its first word.
inline void ExpectCall(const ToolCall& call, const std::string& program, const std::vector<std::string>& words,
                       const std::string& what) {
  std::vector<std::string> expected{program};
  expected.insert(expected.end(), words.begin(), words.end());
  EXPECT_EQ(call.argv, expected) << what << (call.argv.empty() ? " (record: " + call.commandLine + ")" : "");
  // Nothing beyond standard input, output and error reached the tool (Linux lists what it found open).
  EXPECT_EQ(call.inherited, "") << what;
  if (platform::kPathSeparator == '\\') {
    EXPECT_EQ(call.commandLine.substr(0, program.size() + 3), "\"" + program + "\" ") << what;
  }
}

// `path` without `extension` at its end (empty when it does not end so).
inline std::string Without(const std::string& path, std::string_view extension) {
  if (!path.ends_with(extension)) return {};
  return path.substr(0, path.size() - extension.size());
}

// Checks that `base` is a work base in `cache`: a number from 1000 to 999999 followed by `stem`.
inline void ExpectWorkBase(const std::string& base, const std::string& cache, const std::string& stem) {
  std::string prefix = JoinPath(cache, "");
  ASSERT_EQ(base.substr(0, prefix.size()), prefix) << base;
  std::string name = base.substr(prefix.size());
  ASSERT_GT(name.size(), stem.size()) << base;
  ASSERT_EQ(name.substr(name.size() - stem.size()), stem) << base;
  std::string digits = name.substr(0, name.size() - stem.size());
  ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << base;
  long number = std::stol(digits);
  EXPECT_GE(number, 1000) << base;
  EXPECT_LE(number, 999999) << base;
  EXPECT_NE(digits.front(), '0') << base;
}

class VoiceRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Clips().wav.empty() || Clips().amr.empty()) GTEST_FAIL() << "the test clips could not be made with ffmpeg";
    SetUpRunDirectory(Gbk(u"run 星糖 & 100%"));
  }

  // A fresh run directory under the temporary folder, without tools.
  void SetUpRunDirectory(const std::string& name) {
    runDirectory = folder.File(name);
    ASSERT_TRUE(MakeFolders(runDirectory));
    corn = CornFolder(runDirectory);
    cache = JoinPath(JoinPath(JoinPath(runDirectory, "main"), "data"), "voice");
    inputs = folder.File("inputs");
    ASSERT_TRUE(MakeFolders(inputs));
  }

  void Install(const std::vector<std::string>& tools) {
    std::string error;
    ASSERT_TRUE(InstallTools(corn, tools, &error)) << error;
    StartRecording(corn);
  }

  // A copy of `source` as inputs/<name>.
  std::string Input(const std::string& name, const std::string& source) {
    std::string path = JoinPath(inputs, name);
    EXPECT_TRUE(CopyFile(source, path)) << source << " -> " << path;
    return path;
  }
  std::string InputWith(const std::string& name, std::string_view content) {
    std::string path = JoinPath(inputs, name);
    EXPECT_TRUE(platform::WriteWholeFile(path, content.data(), content.size())) << path;
    return path;
  }

  hostapi::voice::VoiceTranscoder Transcoder() { return hostapi::voice::VoiceTranscoder(runDirectory, log); }

  std::string Tool(std::string_view tool) const { return JoinPath(corn, ToolFileName(tool)); }

  TemporaryDirectory folder;
  std::string runDirectory, corn, cache, inputs;
  RecordingLog log;
};

}  // namespace xt::test::voice
