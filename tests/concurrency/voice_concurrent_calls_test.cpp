// Voice conversions on several threads at once: work names stay unique among running calls, and eight calls on the
// same input each get their own temporary files and a whole result.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostapi/voice/voice_log.h"
#include "hostapi/voice/voice_transcoder.h"
#include "hostapi/voice/work_names.h"
#include "platform/bytes.h"
#include "tests/support/test_paths.h"
#include "tests/voice/tools/voice_tool_support.h"

namespace xt::test::voice {
namespace {

using hostapi::voice::kNativePathStyle;
using hostapi::voice::WorkNameLease;
using hostapi::voice::WorkNameRegistry;

class CountingLog final : public hostapi::voice::VoiceLog {
 public:
  void Write(std::string_view line) noexcept override {
    std::lock_guard<std::mutex> guard(lock_);
    ++lines_[std::string(line)];
  }
  std::map<std::string, int> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::map<std::string, int> lines_;
};

// Sixteen threads reserve, hold and return names drawn from only sixteen numbers: no base is ever held twice.
TEST(VoiceConcurrency, WorkNamesAreUniqueAmongRunningCalls) {
  TemporaryDirectory folder;
  unsigned next = 0;  // read and written only by the draw, which runs under the registry's lock
  WorkNameRegistry registry([&next] { return 1000 + (next++ % 16); });
  std::mutex heldLock;
  std::set<std::string> held;
  int duplicates = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 300; ++k) {
        WorkNameLease lease = registry.Reserve(kNativePathStyle, folder.path(), "same.silk", {".mp3", ".pcm"});
        if (lease.empty()) continue;
        {
          std::lock_guard<std::mutex> guard(heldLock);
          if (!held.insert(lease.base()).second) ++duplicates;
        }
        std::this_thread::yield();
        std::lock_guard<std::mutex> guard(heldLock);
        held.erase(lease.base());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(registry.HeldCount(), 0u);
}

// Eight conversions of one silk file at once, through the real decoder and ffmpeg.
TEST(VoiceConcurrency, EightCallsOnTheSameInputEachGetTheirOwnFiles) {
  ASSERT_EQ(SilkCodecProblem(), "");
  ASSERT_FALSE(Clips().silk.empty());
  TemporaryDirectory folder;
  std::string runDirectory = folder.File("run");
  std::string corn = CornFolder(runDirectory);
  std::string error;
  ASSERT_TRUE(InstallTools(corn, {"ffmpeg", "silk_v3_decoder", "silk_v3_encoder"}, &error)) << error;
  StartRecording(corn);
  std::string input = folder.File("same.silk");
  ASSERT_TRUE(CopyFile(Clips().silk, input));

  CountingLog log;
  hostapi::voice::VoiceTranscoder transcoder(runDirectory, log);
  constexpr int kCalls = 8;
  std::vector<Bytes> results(kCalls);
  std::vector<std::thread> threads;
  for (int t = 0; t < kCalls; ++t) threads.emplace_back([&, t] { results[t] = transcoder.ToMp3(input); });
  for (std::thread& thread : threads) thread.join();

  for (const Bytes& result : results) EXPECT_GT(result.size(), 1000u);
  std::map<std::string, int> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.begin()->second, kCalls);
  // Each call's decoder wrote its own PCM file, and ffmpeg read exactly that one.
  std::map<std::string, int> pcmFiles;
  for (const ToolCall& call : RecordedCalls(corn)) {
    ASSERT_GE(call.argv.size(), 3u) << call.commandLine;
    if (call.argv.size() == 3) ++pcmFiles[call.argv[2]];  // the decoder: input, PCM output
    if (call.argv.size() == 10) ++pcmFiles[call.argv[8]];  // ffmpeg: ..., "-i", PCM input, MP3 output
  }
  EXPECT_EQ(pcmFiles.size(), static_cast<std::size_t>(kCalls));
  for (const auto& [file, uses] : pcmFiles) EXPECT_EQ(uses, 2) << file;
  EXPECT_EQ(FolderEntries(JoinPath(JoinPath(JoinPath(runDirectory, "main"), "data"), "voice")),
            std::vector<std::string>{});
  EXPECT_EQ(hostapi::voice::ProcessWorkNames().HeldCount(), 0u);
}

}  // namespace
}  // namespace xt::test::voice
