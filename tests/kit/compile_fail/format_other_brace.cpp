// expect: TheFormatPatternUsesABraceOtherThanAsPlaceholderOrEscape
#include "kit/format.h"

// Only "{}" is a placeholder; an index, a width or any other text between the braces is no pattern of this formatter.
xt::Text Misuse() { return xt::kit::Format(u"{0:x}", 1); }
