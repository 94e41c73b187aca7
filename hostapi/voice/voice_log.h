// The log the voice operations report their progress to. HostApi's operations write each line through the host's
// "输出日志"; tests keep the lines.
#pragma once

#include <string_view>

namespace xt::hostapi::voice {

class VoiceLog {
 public:
  virtual ~VoiceLog() = default;
  // Writes one line, code page 936. Called on the thread that runs the operation; a log that serves several
  // threads at once must be thread-safe.
  virtual void Write(std::string_view line) noexcept = 0;
};

}  // namespace xt::hostapi::voice
