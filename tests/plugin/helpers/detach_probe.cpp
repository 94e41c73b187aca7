// Helper program of the plugin tests: the library's end through the loader, as a host process ends.
//
//   xt_detach_probe exit     loads the built library, registers it, enables it, and ends with the library still
//                            loaded (Windows: DllMain sees DLL_PROCESS_DETACH with a non-null reserved argument)
//   xt_detach_probe unload   the same, but unloads the library first (FreeLibrary or dlclose), then ends
//
// Ends with 0. A crash ends it with a failure status: on Windows the loader swallows an exception raised inside
// DllMain (Wine then still reports 0), so a first-chance handler ends the process with the exception's code
// before that happens.
#include <cstdio>
#include <string>
#include <string_view>

#include "host/stand_in_host.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/test_paths.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
LONG CALLBACK EndOnCrash(EXCEPTION_POINTERS* information) {
  DWORD code = information->ExceptionRecord->ExceptionCode;
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case STATUS_HEAP_CORRUPTION:
    case STATUS_STACK_BUFFER_OVERRUN:
      std::fprintf(stderr, "xt_detach_probe: exception 0x%08lX\n", static_cast<unsigned long>(code));
      std::fflush(stderr);
      ::TerminateProcess(::GetCurrentProcess(), code);
      break;
    default:
      break;  // debug output, thread names and the like are not faults
  }
  return EXCEPTION_CONTINUE_SEARCH;
}
#endif

// Kept reachable until the process ends, so that leak checkers do not count the library left loaded.
xt::test::LoadedPlugin* gPlugin = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode != "exit" && mode != "unload") {
    std::fprintf(stderr, "usage: xt_detach_probe exit|unload\n");
    return 2;
  }
#if defined(_WIN32)
  ::AddVectoredExceptionHandler(1, EndOnCrash);
#endif
  {
    xt::test::TemporaryDirectory data;
    xt::host::ResetStandIns();
    xt::host::SetPluginDataDirectory(xt::test::JoinPath(data.path(), ""));
    gPlugin = new xt::test::LoadedPlugin();
    if (!gPlugin->loaded()) {
      std::fprintf(stderr, "xt_detach_probe: cannot load %s\n", gPlugin->path().c_str());
      return 1;
    }
    std::string description = xt::host::ApiDescription();
    std::string reply = gPlugin->Initialise(description.c_str(), "detach-key");
    if (reply.empty() || gPlugin->callbacks().enable == nullptr || gPlugin->callbacks().enable() != 0) {
      std::fprintf(stderr, "xt_detach_probe: the registration or the enable failed\n");
      return 1;
    }
    // The enable made img.txt in the data folder: the module holds its registration text and data directory.
    if (mode == "unload") {
      gPlugin->Unload();
      delete gPlugin;
      gPlugin = nullptr;
    }
  }
  xt::host::ResetStandIns();
  std::printf("xt_detach_probe %s: ending\n", argv[1]);
  return 0;
}
