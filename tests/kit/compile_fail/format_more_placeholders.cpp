// expect: TheFormatPatternHasMorePlaceholdersThanArguments
#include "kit/format.h"

// Gives one argument to a pattern with two placeholders, which must not compile.
xt::Text Misuse() { return xt::kit::Format(u"{} and {}", 1); }
