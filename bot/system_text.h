// The bot's and the plugin's own texts (the plugin name, log lines, message-box texts): written as UTF-16 literals
// in the source and converted to code page 936 where they are first needed.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "platform/text_forms.h"

namespace xt::bot {

// The code page 936 form of a UTF-16 text and the decimal form of a number (platform/text_forms.h).
inline Text Gbk(std::u16string_view wide) noexcept { return platform::GbkText(wide); }
inline Text Decimal(int64_t value) noexcept { return platform::DecimalText(value); }

// The plugin's name, "星糖" in code page 936: the name it registers under and the keyword the responder answers.
// Converted once, into static storage rather than an allocated Text, so that it is never empty (an empty name would
// make every empty message a trigger); the view stays valid for the life of the process. Thread-safe.
std::string_view PluginName() noexcept;

}  // namespace xt::bot
