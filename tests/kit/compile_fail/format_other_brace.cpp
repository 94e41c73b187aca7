// expect: TheFormatPatternUsesABraceOtherThanAsPlaceholderOrEscape
#include "kit/format.h"

// Only "{}" is a placeholder; an index or a format specification is no pattern of this formatter.
xt::Text Misuse() { return xt::kit::Format(u"{0:x}", 1); }
