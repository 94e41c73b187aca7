// Voice transcoding: the three HostApi operations run the conversions of hostapi/voice/ over the tools in the run
// directory's main\corn and write their progress to the host's log through "输出日志", both numbers left out.
#include "hostapi/voice_transcoding.h"

#include "hostapi/host_api.h"
#include "hostapi/voice/voice_log.h"
#include "hostapi/voice/voice_transcoder.h"
#include "platform/run_directory.h"

namespace xt::hostapi {

namespace {

// Each line goes to the host as its own Text; the host's answer is discarded.
class HostLog final : public voice::VoiceLog {
 public:
  explicit HostLog(HostApi& api) noexcept : api_(api) {}
  void Write(std::string_view line) noexcept override { api_.OutputLog(Text(line)); }

 private:
  HostApi& api_;
};

// The run directory does not change while the process runs: read once.
const Text& RunDirectory() noexcept {
  static const Text* directory = new Text(platform::RunDirectory());
  return *directory;
}

}  // namespace

Bytes VoiceToMp3(HostApi& api, std::string_view path) noexcept {
  HostLog log(api);
  return voice::VoiceTranscoder(RunDirectory(), log).ToMp3(path);
}

Bytes VoiceToSilk(HostApi& api, std::string_view path) noexcept {
  HostLog log(api);
  return voice::VoiceTranscoder(RunDirectory(), log).ToSilk(path);
}

Bytes VoiceToAmr(HostApi& api, std::string_view path) noexcept {
  HostLog log(api);
  return voice::VoiceTranscoder(RunDirectory(), log).ToAmr(path);
}

}  // namespace xt::hostapi
