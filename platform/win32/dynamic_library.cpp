/*
 * Wraps the Win32 loader, with the module handle cast to a LoadedLibrary pointer and back, never
 * dereferenced here.
 */
#include "platform/dynamic_library.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace xt::platform {

LoadedLibrary* OpenLibrary(std::string_view path) noexcept {
  if (path.empty()) return nullptr;
  return reinterpret_cast<LoadedLibrary*>(::LoadLibraryW(ToWide(path).c_str()));
}

void* FindSymbol(LoadedLibrary* library, const char* name) noexcept {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

// When this drops the module's last reference, it is unmapped and pointers from FindSymbol dangle.
void CloseLibrary(LoadedLibrary* library) noexcept {
  if (library != nullptr) ::FreeLibrary(reinterpret_cast<HMODULE>(library));
}

}  // namespace xt::platform
