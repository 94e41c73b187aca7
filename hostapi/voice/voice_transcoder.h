// VoiceTranscoder: the steps of the three voice conversions over the tools of one run directory.
//
//   ToMp3(path)   a silk or AMR voice file as MP3: an AMR file ("#!AMR" in its first 5 bytes) goes through ffmpeg
//                 once; anything else is decoded by silk_v3_decoder to PCM, which ffmpeg turns into MP3
//   ToSilk(path)  an audio file as silk: ffmpeg makes 24 kHz mono PCM, silk_v3_encoder encodes it (-tencent)
//   ToAmr(path)   an audio file as AMR: ffmpeg makes a WAV file, then 8 kHz mono AMR at 12.2 kbit/s
//
// Each conversion checks its tools (hostapi/voice/tool_layout.h) and its input, reserves a work name, makes sure the
// voice cache exists, runs its commands (hostapi/voice/tool_commands.h), reads the result from the last tool's output
// file, deletes its temporary files (a missing one is no error), logs its completion line and returns the result.
// A relative input path is resolved against the run directory; an empty run directory (the system could not tell
// it) has no tools. The log lines are in hostapi/voice/voice_texts.h.
//
// Results: the converted file's content, owned by the caller; empty Bytes when a tool or the input is missing, the
// input path cannot reach the tools unchanged, or the tools produced nothing (the completion line is logged then
// too). A null or empty path is a missing input.
//
// Thread-safe: calls may run on several threads at once; each works on its own temporary files, whose names the
// registry keeps apart.
#pragma once

#include <string>
#include <string_view>

#include "hostapi/voice/tool_layout.h"
#include "hostapi/voice/voice_log.h"
#include "hostapi/voice/work_names.h"
#include "platform/bytes.h"

namespace xt::hostapi::voice {

class VoiceTranscoder {
 public:
  // Works under `runDirectory` with this build's path style, logging to `log` and reserving from `names`; neither
  // is owned, and both must outlive the transcoder.
  VoiceTranscoder(std::string_view runDirectory, VoiceLog& log, WorkNameRegistry& names = ProcessWorkNames());

  Bytes ToMp3(std::string_view path) const noexcept;
  Bytes ToSilk(std::string_view path) const noexcept;
  Bytes ToAmr(std::string_view path) const noexcept;

  const ToolLayout& layout() const noexcept { return layout_; }

 private:
  ToolLayout layout_;
  VoiceLog& log_;
  WorkNameRegistry& names_;
};

}  // namespace xt::hostapi::voice
