// expect: TheFormatPatternHasFewerPlaceholdersThanArguments
#include "kit/format.h"

// Gives two arguments to a pattern with one placeholder, which must not compile.
xt::Text Misuse() { return xt::kit::Format(u"only {}", 1, 2); }
