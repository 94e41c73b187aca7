#include "hostapi/voice/voice_transcoder.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include "hostapi/voice/tool_commands.h"
#include "hostapi/voice/voice_texts.h"
#include "platform/files.h"

namespace xt::hostapi::voice {

namespace {

constexpr std::string_view kAmrHeader = "#!AMR";

// A call that passed its checks: the absolute input path and the work base it holds.
struct Job {
  std::string input;
  WorkNameLease lease;

  std::string File(std::string_view extension) const { return lease.base() + std::string(extension); }
};

bool IsFile(const std::string& path) noexcept { return platform::PathExists(path) && !platform::DirectoryExists(path); }

// The steps every conversion starts with: the tools, the input, the work name, the voice cache. Nothing when the
// call ends here (its line is logged).
std::optional<Job> Begin(const ToolLayout& layout, VoiceLog& log, WorkNameRegistry& names, const VoiceTexts& texts,
                         std::initializer_list<const std::string*> tools, std::string_view path,
                         std::initializer_list<std::string_view> extensions) {
  for (const std::string* tool : tools) {
    // Without a run directory the tool paths would be "\main\corn\..." on the current drive (or "/main/corn/..."):
    // another program, or none, so the tools count as missing.
    if (layout.runDirectory().empty() || !platform::PathExists(*tool)) {
      log.Write(texts.toolsMissing);
      return std::nullopt;
    }
  }
  Job job{ResolveAgainst(layout.style(), layout.runDirectory(), path), {}};
  // Every word of every command is the input path, a path under the voice cache, or a fixed word: when these two
  // reach the tools unchanged, all do.
  if (!PassesUnchanged(job.input) || !PassesUnchanged(layout.voiceCache())) {
    log.Write(texts.pathRefused);
    return std::nullopt;
  }
  if (!IsFile(job.input)) {
    log.Write(texts.inputMissing);
    return std::nullopt;
  }
  job.lease = names.Reserve(layout.style(), layout.voiceCache(), NamePart(layout.style(), job.input), extensions);
  if (job.lease.empty()) {
    log.Write(texts.noWorkName);
    return std::nullopt;
  }
  // When the folder cannot be made the tools cannot write their files, and the result is empty.
  layout.EnsureVoiceCache();
  return job;
}

// The steps every conversion ends with: the result read from `output`, the temporary files deleted, the completion
// line logged whatever the tools did.
Bytes Finish(VoiceLog& log, const VoiceTexts& texts, const Job& job, std::string_view output,
             std::initializer_list<std::string_view> extensions) {
  Bytes result;  // stays empty when the tools left no output file
  platform::ReadWholeFile(job.File(output), &result);
  for (std::string_view extension : extensions) platform::DeleteFileAt(job.File(extension));
  log.Write(texts.done);
  return result;
}

}  // namespace

VoiceTranscoder::VoiceTranscoder(std::string_view runDirectory, VoiceLog& log, WorkNameRegistry& names)
    : layout_(kNativePathStyle, runDirectory), log_(log), names_(names) {}

Bytes VoiceTranscoder::ToMp3(std::string_view path) const noexcept {
  const VoiceTexts& texts = Mp3Texts();
  std::optional<Job> job =
      Begin(layout_, log_, names_, texts, {&layout_.ffmpeg(), &layout_.silkDecoder()}, path, {".mp3", ".pcm"});
  if (!job) return Bytes();
  Bytes input;
  bool amr = platform::ReadWholeFile(job->input, &input) && input.size() >= kAmrHeader.size() &&
             std::memcmp(input.data(), kAmrHeader.data(), kAmrHeader.size()) == 0;
  input = Bytes();
  if (amr) {
    RunToolCommand(Mp3FromAmr(layout_, job->input, job->lease.base()));
  } else {
    RunToolCommand(PcmFromSilk(layout_, job->input, job->lease.base()));
    RunToolCommand(Mp3FromPcm(layout_, job->lease.base()));
  }
  return Finish(log_, texts, *job, ".mp3", {".mp3", ".pcm"});
}

Bytes VoiceTranscoder::ToSilk(std::string_view path) const noexcept {
  const VoiceTexts& texts = SilkTexts();
  std::optional<Job> job =
      Begin(layout_, log_, names_, texts, {&layout_.ffmpeg(), &layout_.silkEncoder()}, path, {".pcm", ".silk"});
  if (!job) return Bytes();
  RunToolCommand(PcmFromAudio(layout_, job->input, job->lease.base()));
  RunToolCommand(SilkFromPcm(layout_, job->lease.base()));
  return Finish(log_, texts, *job, ".silk", {".pcm", ".silk"});
}

Bytes VoiceTranscoder::ToAmr(std::string_view path) const noexcept {
  const VoiceTexts& texts = AmrTexts();
  std::optional<Job> job = Begin(layout_, log_, names_, texts, {&layout_.ffmpeg()}, path, {".wav", ".amr"});
  if (!job) return Bytes();
  RunToolCommand(WavFromAudio(layout_, job->input, job->lease.base()));
  RunToolCommand(AmrFromWav(layout_, job->lease.base()));
  return Finish(log_, texts, *job, ".amr", {".wav", ".amr"});
}

}  // namespace xt::hostapi::voice
