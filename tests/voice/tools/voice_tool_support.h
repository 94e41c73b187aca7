// What the voice tests share: where the tool wrappers are, run directories with tools of a test's own, the calls the
// wrappers recorded, the voice clips the tests convert, and reading results back with ffprobe and the silk decoder.
//
// Layout in the test program's folder (build/<preset>/bin, the run directory of HostApi's operations):
//   main/corn/      ffmpeg, silk_v3_decoder, silk_v3_encoder (".exe" on Windows): wrappers that record their calls
//                   when main/corn/calls exists and run the real tools
//   voice-tools/    the same wrappers and ffprobe, never recorded: for making clips and checking results
//   xt_voice_tool   the wrapper program itself, which InstallTools links into other folders
//
// Paths are code page 936. Not thread-safe unless a function says so; tests call these from their main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/voice/tools/tool_calls.h"

namespace xt::test::voice {

// ---------------------------------------------------------------------------------------------------------------------
// Tools
// ---------------------------------------------------------------------------------------------------------------------

// "ffmpeg" -> "ffmpeg.exe" on Windows, "ffmpeg" on Linux.
std::string ToolFileName(std::string_view tool);

// The main/corn folder under a run directory.
std::string CornFolder(std::string_view runDirectory);

// Installs the wrapper program under the given tool names in `folder` (made when missing): a hard link where the
// file system allows one, else a copy. False, with *error saying why, when one cannot be installed.
bool InstallTools(std::string_view folder, const std::vector<std::string>& tools, std::string* error);

// Runs an unrecorded helper tool of voice-tools (ffmpeg, ffprobe, silk_v3_decoder, silk_v3_encoder). True when it
// started and ended with exit code 0.
bool RunHelperTool(std::string_view tool, const std::vector<std::string>& words);

// Empty when the silk stand-ins' codec package is installed; otherwise what to do about it.
std::string SilkCodecProblem();

// ---------------------------------------------------------------------------------------------------------------------
// Recorded calls
// ---------------------------------------------------------------------------------------------------------------------

// Makes the "calls" folder beside the tools in `toolFolder` and removes every call recorded there.
void StartRecording(std::string_view toolFolder);

// The calls recorded beside the tools in `toolFolder`, in the order they started. A record that cannot be read or
// parsed gives a call whose commandLine says so and whose argv is empty (so a test comparing it fails).
std::vector<ToolCall> RecordedCalls(std::string_view toolFolder);

// ---------------------------------------------------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------------------------------------------------

// The names in a folder (code page 936), sorted; empty when it does not exist.
std::vector<std::string> FolderEntries(std::string_view folder);

// Makes a folder and its missing parents. True when it exists afterwards.
bool MakeFolders(std::string_view folder);

// Copies a file. True when the copy was written whole.
bool CopyFile(std::string_view from, std::string_view to);

// The whole content of a file, or an empty string when it cannot be read.
std::string FileContent(std::string_view path);

// ---------------------------------------------------------------------------------------------------------------------
// Clips and checks
// ---------------------------------------------------------------------------------------------------------------------

// A 440 Hz tone in every form the operations take, made once per process with the helper tools (in a folder that
// is removed when the process ends). Empty paths when they could not be made (the silk clip also needs the codec).
struct VoiceClips {
  double seconds = 0;
  std::string wav;   // 24 kHz mono WAV
  std::string pcm;   // 24 kHz mono 16-bit little-endian PCM
  std::string silk;  // silk in the chat service's form (0x02 "#!SILK_V3")
  std::string amr;   // "#!AMR" 8 kHz mono AMR-NB
};
const VoiceClips& Clips();

// What ffprobe reads from an audio file; ok is false when it could not read it. `seconds` is the decoded duration
// (the samples of every decoded frame over the sample rate), which leaves out the encoder's priming and padding;
// `containerSeconds` is the duration the file's headers give (an 8 kHz MP3's includes about 0.15 s of padding).
struct AudioProbe {
  bool ok = false;
  std::string codec;
  int sampleRate = 0;
  int channels = 0;
  double seconds = 0;
  double containerSeconds = 0;
};
AudioProbe ProbeAudio(std::string_view file);

// Bytes written to a fresh file in the clips folder under `name`, for tools to read; the path.
std::string WriteScratchFile(std::string_view name, std::string_view content);

}  // namespace xt::test::voice
