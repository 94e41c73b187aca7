#include "bot/system_text.h"

#include <array>

#include "platform/codepage936.h"

namespace xt::bot {

std::string_view PluginName() noexcept {
  static constexpr std::u16string_view kName = u"星糖";
  struct Converted {
    std::array<char, 2 * kName.size()> bytes{};  // code page 936 needs at most two bytes per UTF-16 unit
    std::size_t length = 0;
  };
  static const Converted name = [] {
    Converted converted;
    converted.length = platform::WideToGbk(kName.data(), kName.size(), converted.bytes.data());
    return converted;
  }();
  return {name.bytes.data(), name.length};
}

}  // namespace xt::bot
