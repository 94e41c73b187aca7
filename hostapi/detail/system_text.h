// The binding's own texts (lookup paths, forms, field names): written as UTF-16 literals in the source and
// converted to code page 936 once, where they are first needed (internal).
#pragma once

#include <string_view>

#include "platform/text.h"

namespace xt::hostapi::detail {

// The code page 936 form of a UTF-16 text; characters the code page lacks become "?". The empty Text when the
// conversion cannot be allocated.
Text Gbk(std::u16string_view wide) noexcept;

// The decimal form of a number, with a leading "-" when negative.
Text Decimal(int64_t value) noexcept;

}  // namespace xt::hostapi::detail
