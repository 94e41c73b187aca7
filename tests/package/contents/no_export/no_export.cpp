// A plugin's answer to 初始化, never exported.
#include "platform/plugin_library.h"

const char* Register(const char*, const char*) noexcept { return ""; }
