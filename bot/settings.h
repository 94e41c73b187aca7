// The bot's two build-time settings, embedded when the plugin is built (bot/CMakeLists.txt, docs/plugin.md):
//   XT_REFERER_URL          the referer URL sent with every image download (default "https://commons.wikimedia.org/")
//   XT_DEFAULT_IMAGE_LIST   the file whose bytes become the default image list written to a new img.txt
//                           (default bot/resources/default_image_list.txt)
// Both are code page 936 bytes as the files and the cache variable give them. Thread-safe: constant data.
#pragma once

#include <string_view>

namespace xt::bot {

// The referer URL setting.
std::string_view DefaultRefererUrl() noexcept;

// The default image list: HTTPS image URLs separated by CR LF, without a line break after the last one.
std::string_view DefaultImageList() noexcept;

// What the responder's downloads use; a test or another plugin may give its own.
struct BotSettings {
  std::string_view refererUrl = DefaultRefererUrl();
  std::string_view defaultImageList = DefaultImageList();
};

}  // namespace xt::bot
