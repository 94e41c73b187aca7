#include "hostapi/detail/system_text.h"

#include <charconv>

#include "platform/codepage936.h"
#include "platform/host_block.h"

namespace xt::hostapi::detail {

Text Gbk(std::u16string_view wide) noexcept {
  std::size_t length = platform::WideToGbkLength(wide.data(), wide.size());
  // A zero-filled block, so the terminator is already there; the Text adopts it without another copy.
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

}  // namespace xt::hostapi::detail
