#include "platform/text_forms.h"

#include <charconv>

#include "platform/codepage936.h"
#include "platform/host_block.h"

namespace xt::platform {

Text GbkText(std::u16string_view wide) noexcept {
  std::size_t length = WideToGbkLength(wide.data(), wide.size());
  // A zero-filled block already holds the terminator; the Text adopts it without another copy.
  auto* block = static_cast<char*>(HostBlockAlloc(length + 1));
  if (block == nullptr) return Text();
  WideToGbk(wide.data(), wide.size(), block);
  return Text::Adopt(block);
}

Text DecimalText(int64_t value) noexcept {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  static_cast<void>(error);  // 24 characters hold every int64_t
  return Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace xt::platform
