// The bot's build-time settings, embedded when the plugin is built (bot/CMakeLists.txt, docs/plugin.md):
//   XT_REFERER_URL          the referer URL sent with every image download (default "https://commons.wikimedia.org/")
//   XT_DEFAULT_IMAGE_LIST   the file whose bytes become the default image list written to a new img.txt
//                           (default bot/resources/default_image_list.txt)
//   XT_MAX_IMAGE_BYTES      the largest picture the responder downloads and uploads (default 33554432, 32 MiB)
// The texts are code page 936 bytes as the files and the cache variables give them. Thread-safe: constant data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xt::bot {

// The referer URL setting.
std::string_view DefaultRefererUrl() noexcept;

// The default image list: HTTPS image URLs separated by CR LF, without a line break after the last one.
std::string_view DefaultImageList() noexcept;

// The maximum image size setting, in bytes.
std::size_t DefaultMaxImageBytes() noexcept;

// How long one download of the responder may take in all (redirects included): a picture that comes later than
// this is no longer an answer to the message that asked for it, and the host's thread is blocked meanwhile.
inline constexpr uint32_t kDownloadDeadlineMs = 30000;

// What the responder's downloads use; a test or another plugin may give its own.
struct BotSettings {
  std::string_view refererUrl = DefaultRefererUrl();
  std::string_view defaultImageList = DefaultImageList();
  std::size_t maxImageBytes = DefaultMaxImageBytes();
  uint32_t downloadDeadlineMs = kDownloadDeadlineMs;
};

}  // namespace xt::bot
