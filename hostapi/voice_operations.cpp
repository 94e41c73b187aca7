// The three voice operations: they call no host function of their own but hostapi/voice_transcoding.h, which
// reports its progress through the host's log.
#include "hostapi/detail/invoke.h"
#include "hostapi/voice_transcoding.h"

namespace xt::hostapi {

namespace {

struct VoiceMp3 {
  static Bytes Body(HostApi& api, TextArg path) noexcept { return hostapi::VoiceToMp3(api, path.view()); }
};
struct VoiceSilk {
  static Bytes Body(HostApi& api, TextArg path) noexcept { return hostapi::VoiceToSilk(api, path.view()); }
};
struct VoiceAmr {
  static Bytes Body(HostApi& api, TextArg path) noexcept { return hostapi::VoiceToAmr(api, path.view()); }
};

}  // namespace

#undef XT_UNIT_Voice
#define XT_UNIT_Voice(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
