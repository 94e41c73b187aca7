// The log lines of the voice operations, in code page 936 (written in UTF-8 here, converted once on first use).
//
// Each operation has its own set. The lines the host's users know are kept word for word; two lines are new: the
// refusal of an input path that would reach a tool changed, and a voice cache in which no work name is free.
// Thread-safe; the texts live until the process ends.
#pragma once

#include <string_view>

namespace xt::hostapi::voice {

struct VoiceTexts {
  std::string_view toolsMissing;  // a tool is missing from main\corn
  std::string_view inputMissing;  // the input file does not exist
  std::string_view pathRefused;   // the input path cannot reach the tools unchanged
  std::string_view noWorkName;    // every work name drawn was taken
  std::string_view done;          // the completion line, logged whatever the tools did
};

const VoiceTexts& Mp3Texts() noexcept;
const VoiceTexts& SilkTexts() noexcept;
const VoiceTexts& AmrTexts() noexcept;

}  // namespace xt::hostapi::voice
