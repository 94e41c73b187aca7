/*
 * Builds the argument lists for the conversion tools and starts them. The two steps of a
 * conversion meet in an intermediate file named from the base, as when Mp3FromPcm reads what
 * PcmFromSilk wrote, so both need the same base and must run in that order.
 */
#include "hostapi/voice/tool_commands.h"

#include <initializer_list>

#include "platform/process.h"

namespace xt::hostapi::voice {

namespace {

// The views may point at temporaries made by With, which die when the caller's return statement
// ends, so the command holds Texts instead of the views.
ToolCommand Command(const std::string& program, std::initializer_list<std::string_view> words) {
  ToolCommand command{program, {}};
  command.words.reserve(words.size());
  for (std::string_view word : words) command.words.emplace_back(word);
  return command;
}

// Adds no dot of its own: "1234voice" needs ".mp3" to give "1234voice.mp3".
std::string With(std::string_view base, std::string_view extension) {
  std::string path(base);
  path += extension;
  return path;
}

}  // namespace

ToolCommand Mp3FromAmr(const ToolLayout& layout, std::string_view input, std::string_view base) {
  return Command(layout.ffmpeg(), {"-i", input, With(base, ".mp3")});
}

ToolCommand PcmFromSilk(const ToolLayout& layout, std::string_view input, std::string_view base) {
  return Command(layout.silkDecoder(), {input, With(base, ".pcm")});
}

// Raw PCM has no header, so its format must stand before -i, where ffmpeg applies options to the
// input.
ToolCommand Mp3FromPcm(const ToolLayout& layout, std::string_view base) {
  return Command(layout.ffmpeg(), {"-f", "s16le", "-ar", "24000", "-ac", "1", "-i", With(base, ".pcm"),
                                   With(base, ".mp3")});
}

ToolCommand PcmFromAudio(const ToolLayout& layout, std::string_view input, std::string_view base) {
  return Command(layout.ffmpeg(), {"-i", input, "-f", "s16le", "-ar", "24000", "-ac", "1", "-acodec", "pcm_s16le",
                                   With(base, ".pcm")});
}

ToolCommand SilkFromPcm(const ToolLayout& layout, std::string_view base) {
  return Command(layout.silkEncoder(), {With(base, ".pcm"), With(base, ".silk"), "-tencent"});
}

ToolCommand WavFromAudio(const ToolLayout& layout, std::string_view input, std::string_view base) {
  return Command(layout.ffmpeg(), {"-i", input, "-f", "wav", With(base, ".wav")});
}

// Placed after -i, these options shape the output.
ToolCommand AmrFromWav(const ToolLayout& layout, std::string_view base) {
  return Command(layout.ffmpeg(), {"-i", With(base, ".wav"), "-ar", "8000", "-ab", "12.2k", "-ac", "1",
                                   With(base, ".amr")});
}

bool RunToolCommand(const ToolCommand& command) noexcept {
  return platform::RunProcess(command.program, command.words).started;
}

}  // namespace xt::hostapi::voice
