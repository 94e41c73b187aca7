// VoiceToMp3, VoiceToSilk and VoiceToAmr through HostApi against the substitute host's stand-ins: the tools of the
// test program's own run directory (build/<preset>/bin/main/corn) run, and every log line reaches the host through
// "输出日志" with its two numbers left out.
#if XT_HAVE_HOST_STANDINS

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "hostapi/host_api.h"
#include "platform/files.h"
#include "platform/tick.h"
#include "tests/voice/voice_test_fixture.h"

namespace xt::test::voice {
namespace {

class HostApiVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Clips().wav.empty()) GTEST_FAIL() << "the test clips could not be made with ffmpeg";
    host::ResetStandIns();
    api.Init(xt::hostapi::ApiDescription(host::ApiDescription()), xt::hostapi::PluginKey("voice-key"));
    host::ClearRecordedCalls();
    corn = CornFolder(BinDirectory());
    ASSERT_TRUE(platform::PathExists(JoinPath(corn, ToolFileName("ffmpeg")))) << "the build installs the tools in "
                                                                               << corn;
    StartRecording(corn);
  }
  void TearDown() override { host::ResetStandIns(); }

  // The texts the host's log received, in order; each call checked for the key and the two default numbers.
  std::vector<std::string> HostLog() {
    std::vector<std::string> lines;
    for (const host::RecordedCall& call : host::RecordedCallsTo("输出日志")) {
      EXPECT_EQ(call.key, "voice-key");
      EXPECT_EQ(call.arguments.size(), 3u);
      if (call.arguments.size() != 3) continue;
      EXPECT_EQ(call.arguments[1].integer, 0x8000);
      EXPECT_EQ(call.arguments[2].integer, 0xFFFFFF);
      lines.push_back(call.arguments[0].bytes);
    }
    return lines;
  }

  TemporaryDirectory folder;
  hostapi::HostApi api;
  std::string corn;
};

TEST_F(HostApiVoiceTest, ConversionsRunTheRunDirectorysToolsAndLogThroughTheHost) {
  ASSERT_EQ(SilkCodecProblem(), "");
  std::string wav = folder.File("voice.wav");
  ASSERT_TRUE(CopyFile(Clips().wav, wav));

  Bytes amr = api.VoiceToAmr(wav);
  Bytes silk = api.VoiceToSilk(wav);
  std::string silkFile = folder.File("voice.silk");
  ASSERT_TRUE(platform::WriteWholeFile(silkFile, silk.data(), silk.size()));
  Bytes mp3 = api.VoiceToMp3(silkFile);

  EXPECT_EQ(amr.view().substr(0, 6), "#!AMR\n");
  EXPECT_EQ(silk.view().substr(0, 10), std::string("\x02#!SILK_V3", 10));
  AudioProbe probe = ProbeAudio(WriteScratchFile("host.mp3", mp3.view()));
  EXPECT_TRUE(probe.ok);
  EXPECT_EQ(probe.codec, "mp3");
  EXPECT_EQ(HostLog(), (std::vector<std::string>{Gbk(u"amr编码->编码完成"), Gbk(u"silk编码->编码完成"),
                                                 Gbk(u"silk解码->解码完成")}));
  // ffmpeg twice, then ffmpeg and the encoder, then the decoder and ffmpeg: all from this run directory.
  std::vector<ToolCall> calls = RecordedCalls(corn);
  std::string started;
  for (const ToolCall& call : calls) {
    for (const std::string& word : call.argv) started += word + " ";
    started += "\n";
  }
  ASSERT_EQ(calls.size(), 6u) << started;
  const char* tools[] = {"ffmpeg", "ffmpeg", "ffmpeg", "silk_v3_encoder", "silk_v3_decoder", "ffmpeg"};
  for (std::size_t k = 0; k < calls.size(); ++k) {
    ASSERT_FALSE(calls[k].argv.empty()) << calls[k].commandLine;
    EXPECT_EQ(calls[k].argv[0], JoinPath(corn, ToolFileName(tools[k]))) << k;
  }
  EXPECT_EQ(calls[0].argv[2], wav);
  std::string cache = JoinPath(JoinPath(JoinPath(BinDirectory(), "main"), "data"), "voice");
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
}

// A relative input names a file in the run directory, as it did when the host's folder was the current one.
TEST_F(HostApiVoiceTest, ARelativeInputIsReadFromTheRunDirectory) {
  std::string name = "voice-relative-" + std::to_string(platform::TickCountMs()) + ".wav";
  std::string absolute = JoinPath(BinDirectory(), name);
  ASSERT_TRUE(CopyFile(Clips().wav, absolute));
  Bytes amr = api.VoiceToAmr(name);
  platform::DeleteFileAt(absolute);
  EXPECT_EQ(amr.view().substr(0, 6), "#!AMR\n");
  std::vector<ToolCall> calls = RecordedCalls(corn);
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_GE(calls[0].argv.size(), 3u);
  EXPECT_EQ(calls[0].argv[2], absolute);
}

TEST_F(HostApiVoiceTest, AMissingInputIsLoggedThroughTheHost) {
  std::string missing = folder.File("missing.silk");
  EXPECT_TRUE(api.VoiceToMp3(missing).empty());
  EXPECT_TRUE(api.VoiceToSilk(missing).empty());
  EXPECT_TRUE(api.VoiceToAmr(missing).empty());
  EXPECT_EQ(HostLog(), (std::vector<std::string>{Gbk(u"silk解码->音频文件不存在"), Gbk(u"silk解码->音频文件不存在"),
                                                 Gbk(u"amr解码->音频文件不存在")}));
  EXPECT_EQ(RecordedCalls(corn).size(), 0u);
}

// The log is the only host function the operations use: without it they still convert, and call nothing.
TEST_F(HostApiVoiceTest, WithoutTheHostsLogTheConversionStillRuns) {
  host::DescriptionOptions options;
  options.leaveOut = {"输出日志"};
  api.Init(xt::hostapi::ApiDescription(host::ApiDescription(options)), xt::hostapi::PluginKey("voice-key"));
  host::ClearRecordedCalls();
  std::string wav = folder.File("voice.wav");
  ASSERT_TRUE(CopyFile(Clips().wav, wav));
  EXPECT_EQ(api.VoiceToAmr(wav).view().substr(0, 6), "#!AMR\n");
  EXPECT_EQ(host::RecordedCallCount(), 0u);
}

}  // namespace
}  // namespace xt::test::voice

#endif  // XT_HAVE_HOST_STANDINS
