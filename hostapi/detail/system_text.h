// The binding's own texts (lookup paths, forms, field names): written as UTF-16 literals in the source and
// converted to code page 936 once, where they are first needed (internal).
#pragma once

#include <string_view>

#include "platform/text.h"
#include "platform/text_forms.h"

namespace xt::hostapi::detail {

// The code page 936 form of a UTF-16 text and the decimal form of a number (platform/text_forms.h).
inline Text Gbk(std::u16string_view wide) noexcept { return platform::GbkText(wide); }
inline Text Decimal(int64_t value) noexcept { return platform::DecimalText(value); }

}  // namespace xt::hostapi::detail
