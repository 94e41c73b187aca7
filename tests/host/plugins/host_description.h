// What the host's test plugins share: code page 936 texts made from UTF-16 literals, and the addresses of host
// functions as the host's API description (the first argument of 初始化) gives them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage936.h"

namespace xt::test_plugin {

inline std::string Gbk(std::u16string_view wide) {
  std::string out(xt::platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  out.resize(xt::platform::WideToGbk(wide.data(), wide.size(), out.data()));
  return out;
}

// The description 初始化 was given, kept for the plugin's whole life.
inline std::string gDescription;

// The address the description gives for an API name, or 0.
inline uintptr_t Lookup(std::u16string_view name) {
  std::string needle = "\"" + Gbk(name) + "\":";
  std::size_t at = gDescription.find(needle);
  if (at == std::string::npos) return 0;
  uintptr_t value = 0;
  for (std::size_t k = at + needle.size(); k < gDescription.size() && gDescription[k] >= '0' && gDescription[k] <= '9';
       ++k) {
    value = value * 10 + static_cast<uintptr_t>(gDescription[k] - '0');
  }
  return value;
}

}  // namespace xt::test_plugin
