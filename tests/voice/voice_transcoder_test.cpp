// The three conversions end to end with the real tools: the exact argument list each tool received, the files made
// and deleted, the log lines, and the results read back (ffprobe, the silk decoder, the AMR header).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "tests/voice/voice_test_fixture.h"

namespace xt::test::voice {
namespace {

constexpr double kTolerance = 0.05;  // of the expected duration

bool IsWindows() { return platform::kPathSeparator == '\\'; }

// The result written to a scratch file and read back by ffprobe.
AudioProbe ProbeResult(const Bytes& result, const std::string& name) {
  return ProbeAudio(WriteScratchFile(name, result.view()));
}

TEST_F(VoiceRunTest, SilkToMp3DecodesThenEncodes) {
  ASSERT_EQ(SilkCodecProblem(), "");
  ASSERT_FALSE(Clips().silk.empty());
  Install(kAllTools);
  std::string input = Input(Gbk(u"语音 message.silk"), Clips().silk);
  EXPECT_FALSE(platform::PathExists(JoinPath(runDirectory, "main") + platform::kPathSeparator + "data"));

  Bytes mp3 = Transcoder().ToMp3(input);

  std::vector<ToolCall> calls = RecordedCalls(corn);
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[0].argv.size(), 3u) << calls[0].commandLine;
  std::string base = Without(calls[0].argv[2], ".pcm");
  ExpectWorkBase(base, cache, Gbk(u"语音 message"));
  ExpectCall(calls[0], Tool("silk_v3_decoder"), {input, base + ".pcm"}, "decoder");
  ExpectCall(calls[1], Tool("ffmpeg"), {"-f", "s16le", "-ar", "24000", "-ac", "1", "-i", base + ".pcm", base + ".mp3"},
             "encoder");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{Mp3Lines().done});
  // The voice cache was made on first need and is left empty.
  EXPECT_TRUE(platform::DirectoryExists(cache));
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});

  AudioProbe probe = ProbeResult(mp3, "result.mp3");
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.codec, "mp3");
  EXPECT_NEAR(probe.seconds, Clips().seconds, Clips().seconds * kTolerance);
}

TEST_F(VoiceRunTest, AmrToMp3RunsFfmpegOnceAndNoDecoder) {
  Install(kAllTools);
  std::string input = Input("voice.amr", Clips().amr);
  AudioProbe source = ProbeAudio(input);
  ASSERT_TRUE(source.ok);

  Bytes mp3 = Transcoder().ToMp3(input);

  std::vector<ToolCall> calls = RecordedCalls(corn);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].argv.size(), 4u) << calls[0].commandLine;
  std::string base = Without(calls[0].argv[3], ".mp3");
  ExpectWorkBase(base, cache, "voice");
  ExpectCall(calls[0], Tool("ffmpeg"), {"-i", input, base + ".mp3"}, "ffmpeg");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{Mp3Lines().done});
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
  AudioProbe probe = ProbeResult(mp3, "result.mp3");
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.codec, "mp3");
  EXPECT_NEAR(probe.seconds, source.seconds, source.seconds * kTolerance);
}

TEST_F(VoiceRunTest, AudioToSilkMakesPcmThenEncodesForTheChatService) {
  ASSERT_EQ(SilkCodecProblem(), "");
  Install(kAllTools);
  std::string input = Input("voice.wav", Clips().wav);

  Bytes silk = Transcoder().ToSilk(input);

  std::vector<ToolCall> calls = RecordedCalls(corn);
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[0].argv.size(), 12u) << calls[0].commandLine;
  std::string base = Without(calls[0].argv[11], ".pcm");
  ExpectWorkBase(base, cache, "voice");
  ExpectCall(calls[0], Tool("ffmpeg"),
             {"-i", input, "-f", "s16le", "-ar", "24000", "-ac", "1", "-acodec", "pcm_s16le", base + ".pcm"}, "ffmpeg");
  ExpectCall(calls[1], Tool("silk_v3_encoder"), {base + ".pcm", base + ".silk", "-tencent"}, "encoder");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{SilkLines().done});
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});

  // The chat service's form, which the decoder reads back into about as much PCM as went in.
  ASSERT_GE(silk.size(), 10u);
  EXPECT_EQ(silk.view().substr(0, 10), std::string("\x02#!SILK_V3", 10));
  std::string file = WriteScratchFile("result.silk", silk.view());
  std::string pcm = WriteScratchFile("decoded.pcm", "");
  ASSERT_TRUE(RunHelperTool("silk_v3_decoder", {file, pcm}));
  double decodedSeconds = static_cast<double>(FileContent(pcm).size()) / (24000 * 2);
  EXPECT_NEAR(decodedSeconds, Clips().seconds, Clips().seconds * kTolerance);
}

TEST_F(VoiceRunTest, AudioToAmrMakesWavThenNarrowbandAmr) {
  Install(kAllTools);
  std::string input = Input("voice.wav", Clips().wav);
  // A file this process holds open, without close-on-exec: the tools must not inherit it.
  std::FILE* held = std::fopen(WriteScratchFile("held.txt", "held").c_str(), "r");
  ASSERT_NE(held, nullptr);

  Bytes amr = Transcoder().ToAmr(input);
  std::fclose(held);

  std::vector<ToolCall> calls = RecordedCalls(corn);
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[0].argv.size(), 6u) << calls[0].commandLine;
  std::string base = Without(calls[0].argv[5], ".wav");
  ExpectWorkBase(base, cache, "voice");
  ExpectCall(calls[0], Tool("ffmpeg"), {"-i", input, "-f", "wav", base + ".wav"}, "wav");
  ExpectCall(calls[1], Tool("ffmpeg"), {"-i", base + ".wav", "-ar", "8000", "-ab", "12.2k", "-ac", "1", base + ".amr"},
             "amr");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{AmrLines().done});
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});

  ASSERT_GE(amr.size(), 6u);
  EXPECT_EQ(amr.view().substr(0, 6), "#!AMR\n");
  AudioProbe probe = ProbeResult(amr, "result.amr");
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.codec, "amr_nb");
  EXPECT_EQ(probe.sampleRate, 8000);
  EXPECT_EQ(probe.channels, 1);
  EXPECT_NEAR(probe.seconds, Clips().seconds, Clips().seconds * kTolerance);
}

// Every input path reaches the tools as exactly one argument, as the absolute path of the file, whatever it holds.
TEST_F(VoiceRunTest, InputPathsReachTheToolsAsOneArgumentWhateverTheyHold) {
  Install(kAllTools);
  struct Case {
    std::string name;
    bool relative;  // given relative to the run directory
    std::string stem;
  };
  std::vector<Case> cases = {
      {"a b&c&&d 100% %PATH% $HOME 'q' ;^,=.wav", false, "a b&c&&d 100% %PATH% $HOME 'q' ;^,="},
      {Gbk(u"语音 乗.wav"), false, Gbk(u"语音 乗")},
      {"many.dots.in.name.wav", false, "many.dots.in.name"},
      {"no extension", false, "no extension"},
      {"-i.wav", true, "-i"},
      {"--help", true, "--help"},
  };
  if (!IsWindows()) {
    // Characters Windows file names cannot hold.
    cases.push_back({"quote\"x\" pipe|<>\\*?.wav", false, "quote\"x\" pipe|<>\\*?"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRecording(corn);
    std::string absolute = c.relative ? JoinPath(runDirectory, c.name) : JoinPath(inputs, c.name);
    ASSERT_TRUE(CopyFile(Clips().wav, absolute));
    Bytes amr = Transcoder().ToAmr(c.relative ? c.name : absolute);
    std::vector<ToolCall> calls = RecordedCalls(corn);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].argv.size(), 6u) << calls[0].commandLine;
    std::string base = Without(calls[0].argv[5], ".wav");
    ExpectWorkBase(base, cache, c.stem);
    ExpectCall(calls[0], Tool("ffmpeg"), {"-i", absolute, "-f", "wav", base + ".wav"}, "wav");
    EXPECT_EQ(amr.view().substr(0, 6), "#!AMR\n");
    EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
  }
}

// With a "." in the run directory and none in the input's name, the temporary files stay in the voice cache: a file
// beside the run directory named like its part before the "." is left alone.
TEST_F(VoiceRunTest, ADotInTheRunDirectoryNeverCutsTheWorkPath) {
  SetUpRunDirectory("bot.v2");
  Install(kAllTools);
  const std::string neighbours[] = {folder.File("bot.wav"), folder.File("bot.amr"), folder.File("bot.mp3"),
                                    folder.File("bot.pcm"), folder.File("bot.silk")};
  for (const std::string& file : neighbours) ASSERT_TRUE(platform::WriteWholeFile(file, "keep", 4));
  std::string input = Input("voice", Clips().wav);

  Bytes amr = Transcoder().ToAmr(input);
  Bytes silk = SilkCodecProblem().empty() ? Transcoder().ToSilk(input) : Bytes();

  EXPECT_EQ(amr.view().substr(0, 6), "#!AMR\n");
  for (const std::string& file : neighbours) EXPECT_EQ(FileContent(file), "keep") << file;
  std::vector<ToolCall> calls = RecordedCalls(corn);
  ASSERT_GE(calls.size(), 2u);
  ASSERT_EQ(calls[0].argv.size(), 6u);
  ExpectWorkBase(Without(calls[0].argv[5], ".wav"), cache, "voice");
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
}

// Each operation checks its own tools before anything else; with ffmpeg alone, only the AMR conversion works.
TEST_F(VoiceRunTest, MissingToolsStopOnlyTheOperationsThatNeedThem) {
  ASSERT_EQ(SilkCodecProblem(), "");
  struct Case {
    std::vector<std::string> tools;
    bool mp3, silk, amr;  // whether the operation runs
  };
  const Case cases[] = {
      {{}, false, false, false},
      {{"ffmpeg"}, false, false, true},
      {{"ffmpeg", "silk_v3_decoder"}, true, false, true},
      {{"ffmpeg", "silk_v3_encoder"}, false, true, true},
      {{"silk_v3_decoder", "silk_v3_encoder"}, false, false, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    std::string tools;
    for (const std::string& tool : c.tools) tools += tool + " ";
    SCOPED_TRACE("tools: " + tools);
    SetUpRunDirectory("run " + std::to_string(++run));
    Install(c.tools);
    struct Operation {
      const char* name;
      bool runs;
      Bytes (hostapi::voice::VoiceTranscoder::*convert)(std::string_view) const noexcept;
      std::string input;
      ExpectedLines lines;
    };
    const Operation operations[] = {
        {"mp3", c.mp3, &hostapi::voice::VoiceTranscoder::ToMp3, Input("a.silk", Clips().silk), Mp3Lines()},
        {"silk", c.silk, &hostapi::voice::VoiceTranscoder::ToSilk, Input("a.wav", Clips().wav), SilkLines()},
        {"amr", c.amr, &hostapi::voice::VoiceTranscoder::ToAmr, Input("a.wav", Clips().wav), AmrLines()},
    };
    for (const Operation& operation : operations) {
      SCOPED_TRACE(operation.name);
      RecordingLog lines;
      StartRecording(corn);
      hostapi::voice::VoiceTranscoder transcoder(runDirectory, lines);
      Bytes result = (transcoder.*operation.convert)(operation.input);
      if (operation.runs) {
        EXPECT_FALSE(result.empty());
        EXPECT_EQ(lines.Lines(), std::vector<std::string>{operation.lines.done});
        EXPECT_EQ(RecordedCalls(corn).size(), 2u - (operation.convert == &hostapi::voice::VoiceTranscoder::ToMp3 &&
                                                     operation.input.ends_with(".amr")));
      } else {
        EXPECT_TRUE(result.empty());
        EXPECT_EQ(lines.Lines(), std::vector<std::string>{operation.lines.toolsMissing});
        EXPECT_EQ(RecordedCalls(corn).size(), 0u);
      }
    }
    // Nothing made the voice cache for an operation that stopped at its tools.
    EXPECT_EQ(platform::DirectoryExists(cache), c.mp3 || c.silk || c.amr);
  }
}

// When the run directory is unknown, tools under "/main/corn" or the current drive's "\main\corn" are not the host's.
TEST_F(VoiceRunTest, WithoutARunDirectoryThereAreNoTools) {
  std::string input = Input("a.wav", Clips().wav);
  hostapi::voice::VoiceTranscoder transcoder("", log);
  EXPECT_TRUE(transcoder.ToMp3(input).empty());
  EXPECT_TRUE(transcoder.ToSilk(input).empty());
  EXPECT_TRUE(transcoder.ToAmr(input).empty());
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{Mp3Lines().toolsMissing, SilkLines().toolsMissing, AmrLines().toolsMissing}));
}

TEST_F(VoiceRunTest, AMissingInputIsReportedAndRunsNoTool) {
  Install(kAllTools);
  const std::string missing[] = {JoinPath(inputs, "missing.silk"), inputs /* a folder */, "", "relative-missing.wav"};
  for (const std::string& input : missing) {
    SCOPED_TRACE(input);
    RecordingLog lines;
    hostapi::voice::VoiceTranscoder transcoder(runDirectory, lines);
    EXPECT_TRUE(transcoder.ToMp3(input).empty());
    EXPECT_TRUE(transcoder.ToSilk(input).empty());
    EXPECT_TRUE(transcoder.ToAmr(input).empty());
    EXPECT_EQ(lines.Lines(),
              (std::vector<std::string>{Mp3Lines().inputMissing, SilkLines().inputMissing, AmrLines().inputMissing}));
  }
  EXPECT_EQ(RecordedCalls(corn).size(), 0u);
  EXPECT_FALSE(platform::DirectoryExists(cache));
}

TEST_F(VoiceRunTest, APathThatCannotReachTheToolsUnchangedIsRefused) {
  Install(kAllTools);
  // A lead byte followed by no valid trail byte: converted for the system it would name another file.
  std::string input = JoinPath(inputs, "bad\x81\x30name.wav");
  Bytes silk = Transcoder().ToSilk(input);
  Bytes mp3 = Transcoder().ToMp3(input);
  Bytes amr = Transcoder().ToAmr(input);
  EXPECT_TRUE(silk.empty() && mp3.empty() && amr.empty());
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{SilkLines().pathRefused, Mp3Lines().pathRefused, AmrLines().pathRefused}));
  EXPECT_EQ(RecordedCalls(corn).size(), 0u);
}

// The AMR header decides: a file shorter than 5 bytes is silk (the decoder runs and fails), exactly "#!AMR" is AMR.
TEST_F(VoiceRunTest, TheAmrHeaderTestOnShortInputs) {
  Install(kAllTools);
  struct Case {
    std::string content;
    bool amr;
  };
  const Case cases[] = {
      {"", false},
      {"#!AM", false},
      {"#!am", false},
      {"#!AMR", true},
      {"#!AMX and more", false},
  };
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    StartRecording(corn);
    RecordingLog lines;
    std::string input = InputWith("short" + std::to_string(++count) + ".voice", c.content);
    Bytes mp3 = hostapi::voice::VoiceTranscoder(runDirectory, lines).ToMp3(input);
    EXPECT_TRUE(mp3.empty());
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{Mp3Lines().done});
    std::vector<ToolCall> calls = RecordedCalls(corn);
    ASSERT_EQ(calls.size(), c.amr ? 1u : 2u);
    ASSERT_GE(calls[0].argv.size(), 2u);
    EXPECT_EQ(calls[0].argv[0], Tool(c.amr ? "ffmpeg" : "silk_v3_decoder"));
    EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
  }
}

// A tool that fails leaves no output: the result is empty, the completion line is still logged, nothing is left.
TEST_F(VoiceRunTest, FailingToolsGiveAnEmptyResultAndTheCompletionLine) {
  Install(kAllTools);
  std::string input = InputWith("not audio.wav", "this is not audio at all, only text");
  struct Operation {
    const char* name;
    Bytes (hostapi::voice::VoiceTranscoder::*convert)(std::string_view) const noexcept;
    std::string done;
  };
  const Operation operations[] = {
      {"mp3", &hostapi::voice::VoiceTranscoder::ToMp3, Mp3Lines().done},
      {"silk", &hostapi::voice::VoiceTranscoder::ToSilk, SilkLines().done},
      {"amr", &hostapi::voice::VoiceTranscoder::ToAmr, AmrLines().done},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    StartRecording(corn);
    RecordingLog lines;
    hostapi::voice::VoiceTranscoder transcoder(runDirectory, lines);
    EXPECT_TRUE((transcoder.*operation.convert)(input).empty());
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{operation.done});
    EXPECT_EQ(RecordedCalls(corn).size(), 2u);
    EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace xt::test::voice
