// Where the voice operations find their tools and keep their temporary files: folders under the run directory (the
// folder of the host's executable), never under the current directory.
//
//   Windows                                   Linux
//   <run>\main\corn\ffmpeg.exe                <run>/main/corn/ffmpeg
//   <run>\main\corn\silk_v3_decoder.exe       <run>/main/corn/silk_v3_decoder
//   <run>\main\corn\silk_v3_encoder.exe       <run>/main/corn/silk_v3_encoder
//   <run>\main\data\voice   (voice cache)     <run>/main/data/voice
//
// Paths are code page 936 texts. Immutable once built; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "hostapi/voice/voice_paths.h"

namespace xt::hostapi::voice {

class ToolLayout {
 public:
  // The layout under `runDirectory` (without a trailing separator; the file system root may keep its own).
  ToolLayout(PathStyle style, std::string_view runDirectory);

  PathStyle style() const noexcept { return style_; }
  const std::string& runDirectory() const noexcept { return runDirectory_; }
  // The absolute paths of the tools: these are checked for and these are started.
  const std::string& ffmpeg() const noexcept { return ffmpeg_; }
  const std::string& silkDecoder() const noexcept { return silkDecoder_; }
  const std::string& silkEncoder() const noexcept { return silkEncoder_; }
  // The voice cache folder.
  const std::string& voiceCache() const noexcept { return voiceCache_; }

  // Creates the voice cache folder when it is missing, with "main" and "main\data" before it where they are missing
  // too. True when the folder exists afterwards.
  bool EnsureVoiceCache() const noexcept;

 private:
  PathStyle style_;
  std::string runDirectory_;
  std::string ffmpeg_;
  std::string silkDecoder_;
  std::string silkEncoder_;
  std::string voiceCache_;
};

}  // namespace xt::hostapi::voice
