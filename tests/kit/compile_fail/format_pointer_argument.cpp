// expect: constraints not satisfied|no matching function
#include "kit/format.h"

// A pointer would reach the bool overload through a conversion; the formatter refuses it instead.
xt::Text Misuse(const int* count) { return xt::kit::Format(u"{}", count); }
