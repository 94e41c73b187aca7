// The command lines the voice operations run, as argument lists: the program (the absolute path of the tool that was
// checked for) and its words in order. No shell reads them, and each word reaches the tool as exactly one argument
// whatever it holds (platform/process.h), so no file name can change what a command does.
//
//   Mp3FromAmr    ffmpeg -i <input> <base>.mp3
//   PcmFromSilk   silk_v3_decoder <input> <base>.pcm
//   Mp3FromPcm    ffmpeg -f s16le -ar 24000 -ac 1 -i <base>.pcm <base>.mp3
//   PcmFromAudio  ffmpeg -i <input> -f s16le -ar 24000 -ac 1 -acodec pcm_s16le <base>.pcm
//   SilkFromPcm   silk_v3_encoder <base>.pcm <base>.silk -tencent
//   WavFromAudio  ffmpeg -i <input> -f wav <base>.wav
//   AmrFromWav    ffmpeg -i <base>.wav -ar 8000 -ab 12.2k -ac 1 <base>.amr
//
// <input> is the absolute input path (hostapi/voice/voice_paths.h: ResolveAgainst), <base> the call's work base.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostapi/voice/tool_layout.h"
#include "platform/text.h"

namespace xt::hostapi::voice {

struct ToolCommand {
  std::string program;      // absolute path of the tool
  std::vector<Text> words;  // the arguments after the program, in order
};

ToolCommand Mp3FromAmr(const ToolLayout& layout, std::string_view input, std::string_view base);
ToolCommand PcmFromSilk(const ToolLayout& layout, std::string_view input, std::string_view base);
ToolCommand Mp3FromPcm(const ToolLayout& layout, std::string_view base);
ToolCommand PcmFromAudio(const ToolLayout& layout, std::string_view input, std::string_view base);
ToolCommand SilkFromPcm(const ToolLayout& layout, std::string_view base);
ToolCommand WavFromAudio(const ToolLayout& layout, std::string_view input, std::string_view base);
ToolCommand AmrFromWav(const ToolLayout& layout, std::string_view base);

// Starts the command and waits for it to end, with no time limit. Its exit code is not read: a tool that failed
// leaves no output file, which the operation finds when it reads the result. A command that cannot be started is
// skipped. False when it was not started.
bool RunToolCommand(const ToolCommand& command) noexcept;

}  // namespace xt::hostapi::voice
