// Voice transcoding. The conversions land with the voice work; until then every operation returns empty Bytes and
// logs nothing, so that the binding links and its three operations already stand in their places.
#include "hostapi/voice_transcoding.h"

namespace xt::hostapi {

Bytes VoiceToMp3(HostApi&, std::string_view) noexcept { return Bytes(); }
Bytes VoiceToSilk(HostApi&, std::string_view) noexcept { return Bytes(); }
Bytes VoiceToAmr(HostApi&, std::string_view) noexcept { return Bytes(); }

}  // namespace xt::hostapi
