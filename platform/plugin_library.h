// How a plugin library meets the host's loader on each system: the one export, 初始化, and the hooks that run when
// the library is loaded and unloaded. The two macros below are the only place a plugin names its system.
//
// XT_PLUGIN_EXPORT(Entry, Body) defines the export as a call of
//   const char* Body(const char* apiDescription, const char* pluginKey) noexcept;
// On Windows the export is the stdcall function `Entry`, which the library's .def file (xingtang_add_plugin in
// cmake/XingtangPlugin.cmake) exports as 初始化 in code page 936, undecorated; on Linux it is the symbol 初始化 itself,
// in the symbol table's own encoding, UTF-8. Use it at namespace scope, once per library.
//
// XT_PLUGIN_LOAD_HOOKS(OnLoad, OnUnload) runs `bool OnLoad() noexcept` when the library is loaded (false refuses the
// load on Windows) and `void OnUnload(bool processEnding) noexcept` when it is unloaded: on Windows from DllMain,
// where a detach while the process ends (a non-null reserved argument) passes true, since other threads are gone then
// and may have owned a lock; on Linux from the library's constructor and destructor, which pass false (no thread of
// the plugin's own can hold a lock when the process ends there). Neither hook may load a library or start a thread.
#pragma once

#include "contract/host_contract.h"

#if defined(_WIN32)

#define XT_PLUGIN_EXPORT(Entry, Body)                                                              \
  extern "C" const char* XT_HOST_CALL Entry(const char* apiDescription, const char* pluginKey) { \
    return Body(apiDescription, pluginKey);                                                        \
  }

// DllMain with the Win32 types spelled as their ABI types (HINSTANCE, DWORD, LPVOID; BOOL is int), so that a plugin
// need not include <windows.h>: the reasons 1 (process attach) and 0 (process detach).
#define XT_PLUGIN_LOAD_HOOKS(OnLoad, OnUnload)                                                 \
  extern "C" int XT_HOST_CALL DllMain(void* /*instance*/, unsigned long reason, void* reserved) { \
    if (reason == 1) return OnLoad() ? 1 : 0;                                                  \
    if (reason == 0) OnUnload(reserved != nullptr);                                            \
    return 1;                                                                                  \
  }

#else

#define XT_PLUGIN_EXPORT(Entry, Body)                                                                             \
  extern "C" __attribute__((visibility("default"))) const char* 初始化(const char* apiDescription,                 \
                                                                      const char* pluginKey) {                     \
    return Body(apiDescription, pluginKey);                                                                       \
  }

#define XT_PLUGIN_LOAD_HOOKS(OnLoad, OnUnload)                                        \
  namespace {                                                                         \
  __attribute__((constructor)) void XtPluginLoaded() { static_cast<void>(OnLoad()); } \
  __attribute__((destructor)) void XtPluginUnloaded() { OnUnload(false); }           \
  }

#endif
