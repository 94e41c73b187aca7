#include "bot/system_text.h"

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

const Text& PluginName() noexcept {
  static const Text name = Gbk(u"星糖");
  return name;
}

}  // namespace xt::bot
