// Texts made from the program's own values: the code page 936 form of a UTF-16 text (the literals in which the
// layers above write their names, paths and messages) and the decimal form of a number.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace xt::platform {

// The code page 936 form of a UTF-16 text; characters the code page lacks become "?". The empty Text when the
// conversion cannot be allocated. Thread-safe.
Text GbkText(std::u16string_view wide) noexcept;

// The decimal form of a number, with a leading "-" when negative. Thread-safe.
Text DecimalText(int64_t value) noexcept;

}  // namespace xt::platform
