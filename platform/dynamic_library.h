// Loading a shared library the way a host loads a plugin: LoadLibraryW/GetProcAddress on Windows, dlopen/dlsym on
// Linux. Used by the tests and tools that load the built plugin.
#pragma once

#include <string_view>

namespace xt::platform {

struct LoadedLibrary;  // opaque

// Loads the library at the path (code page 936); null when it cannot be loaded.
LoadedLibrary* OpenLibrary(std::string_view path) noexcept;

// The address of an exported symbol (its exact bytes), or null.
void* FindSymbol(LoadedLibrary* library, const char* name) noexcept;

// Unloads the library; null is ignored.
void CloseLibrary(LoadedLibrary* library) noexcept;

}  // namespace xt::platform
