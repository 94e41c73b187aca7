/*
 * Wraps dlopen, dlsym and dlclose; the null handle of a failed open makes lookup give null and
 * closing do nothing.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <string>

#include "platform/posix/native_path.h"

namespace xt::platform {

LoadedLibrary* OpenLibrary(std::string_view path) noexcept {
  std::string native = NativePath(path);
  if (native.empty()) return nullptr;
  // RTLD_NOW makes unresolved functions fail the open, not a later call; RTLD_LOCAL keeps the
  // symbols from libraries loaded later.
  return static_cast<LoadedLibrary*>(dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* FindSymbol(LoadedLibrary* library, const char* name) noexcept {
  return library ? dlsym(library, name) : nullptr;
}

void CloseLibrary(LoadedLibrary* library) noexcept {
  if (library) dlclose(library);
}

}  // namespace xt::platform
