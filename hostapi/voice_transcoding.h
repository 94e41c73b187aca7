// Voice transcoding: converting voice files between the chat service's formats (silk, AMR) and common audio with
// the command-line tools of the host installation ("main\corn": ffmpeg, silk_v3_decoder, silk_v3_encoder),
// reporting progress through the host's log ("输出日志").
//
// Each operation takes the path of the input file (code page 936) and returns the converted file's content, owned by
// the caller, or empty Bytes when a tool or the input is missing or the conversion produced nothing. Calls may run
// on several threads at once; each works on its own temporary files.
#pragma once

#include <string_view>

#include "platform/bytes.h"

namespace xt::hostapi {

class HostApi;

// A silk or AMR voice file as MP3.
Bytes VoiceToMp3(HostApi& api, std::string_view path) noexcept;
// An audio file as silk.
Bytes VoiceToSilk(HostApi& api, std::string_view path) noexcept;
// An audio file as AMR.
Bytes VoiceToAmr(HostApi& api, std::string_view path) noexcept;

}  // namespace xt::hostapi
