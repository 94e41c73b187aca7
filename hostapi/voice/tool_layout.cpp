/*
 * Derives the tool and cache paths from the run directory once, then creates the cache folder on
 * request. The constructor only joins texts, so a layout can be built whether or not the tools
 * exist.
 */
#include "hostapi/voice/tool_layout.h"

#include <initializer_list>

#include "platform/files.h"

namespace xt::hostapi::voice {

namespace {
// Starts from the folder and joins one piece per pass, so each piece lands below the one before
// it.
std::string Under(PathStyle style, std::string_view folder, std::initializer_list<std::string_view> pieces) {
  std::string path(folder);
  for (std::string_view piece : pieces) {
    path = JoinPath(style, path, piece);
  }
  return path;
}
}  // namespace

ToolLayout::ToolLayout(PathStyle style, std::string_view runDirectory) : style_(style), runDirectory_(runDirectory) {
  std::string_view suffix = style == PathStyle::Windows ? ".exe" : "";
  std::string corn = Under(style, runDirectory, {"main", "corn"});
  ffmpeg_ = Under(style, corn, {std::string("ffmpeg") + std::string(suffix)});
  silkDecoder_ = Under(style, corn, {std::string("silk_v3_decoder") + std::string(suffix)});
  silkEncoder_ = Under(style, corn, {std::string("silk_v3_encoder") + std::string(suffix)});
  voiceCache_ = Under(style, runDirectory, {"main", "data", "voice"});
}

bool ToolLayout::EnsureVoiceCache() const noexcept {
  if (platform::DirectoryExists(voiceCache_)) return true;
  std::string main = Under(style_, runDirectory_, {"main"});
  std::string data = Under(style_, main, {"data"});
  // Parents come first, because a folder cannot be created inside a missing one. The run directory
  // itself is not created here, and the first failure ends the loop.
  for (const std::string& folder : {main, data, voiceCache_}) {
    if (!platform::DirectoryExists(folder) && !platform::CreateDirectoryAt(folder)) return false;
  }
  return true;
}

}  // namespace xt::hostapi::voice
