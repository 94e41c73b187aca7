#include "bot/system_text.h"

#include <array>
#include <charconv>

#include "platform/codepage936.h"
#include "platform/host_block.h"

namespace xt::bot {

Text Gbk(std::u16string_view wide) noexcept {
  std::size_t length = platform::WideToGbkLength(wide.data(), wide.size());
  // A zero-filled block already holds the terminator; the Text adopts it without another copy.
  auto* block = static_cast<char*>(platform::HostBlockAlloc(length + 1));
  if (block == nullptr) return Text();
  platform::WideToGbk(wide.data(), wide.size(), block);
  return Text::Adopt(block);
}

Text Decimal(int64_t value) noexcept {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  static_cast<void>(error);  // 24 characters hold every int64_t
  return Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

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
