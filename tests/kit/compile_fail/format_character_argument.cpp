// expect: constraints not satisfied|no matching function
#include "kit/format.h"

// A single char is a number to C++ and a character to a reader: the formatter takes neither meaning on a guess.
xt::Text Misuse() { return xt::kit::Format(u"{}", 'x'); }
