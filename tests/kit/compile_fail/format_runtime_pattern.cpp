// expect: not a constant expression|call to consteval|is not usable in a constant expression
#include <string_view>

#include "kit/format.h"

// A pattern is checked when the program is compiled, so it is a literal: a text from outside never becomes one.
xt::Text Misuse(std::u16string_view pattern) { return xt::kit::Format(pattern, 1); }
