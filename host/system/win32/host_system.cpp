// The substitute host on Windows: the system's code page 936 conversions, the process heap for host blocks, i686
// DLLs whose export a host finds by its code page 936 name, threads of the C runtime and structured exceptions.
#include "host/system/host_system.h"

#include <windows.h>
#include <process.h>

#include <csignal>
#include <cwchar>
#include <optional>
#include <vector>

#include "contract/host_contract.h"
#include "host/system/cp936_walk.h"
#include "host/text_convert.h"
#include "platform/dynamic_library.h"

namespace xt::host::system {

namespace {
constexpr UINT kCodePage936 = 936;
}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936) {
  // MB_ERR_INVALID_CHARS refuses what the code page does not define, as iconv does on Linux.
  return detail::DecodeByCharacter(cp936, [](std::string_view bytes) -> std::optional<char16_t> {
    wchar_t unit = 0;
    int units = ::MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                      &unit, 1);
    if (units != 1) return std::nullopt;
    return static_cast<char16_t>(unit);
  });
}

std::string Utf16ToCp936(std::u16string_view utf16, bool* lossless) {
  // No best fit: a character without a form of its own becomes "?", as on Linux.
  return detail::EncodeByCharacter(utf16, lossless, [](char16_t unit) -> std::optional<std::string> {
    wchar_t wide = static_cast<wchar_t>(unit);
    char bytes[4];
    BOOL defaulted = FALSE;
    int length = ::WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr,
                                       &defaulted);
    if (length <= 0 || defaulted) return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(length));
  });
}

void* AllocateHostBlock(std::size_t bytes) noexcept {
  return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
}

void FreeHostBlock(void* block) noexcept {
  // HeapFree fails only for a block that is not of the process heap, which no caller passes; nothing could be done
  // about it here.
  if (block != nullptr) static_cast<void>(::HeapFree(::GetProcessHeap(), 0, block));
}

LibraryKind LoadableLibraryKind() noexcept { return LibraryKind::WindowsDll; }

std::FILE* OpenFileForWriting(const std::string& utf8Path) {
  std::u16string wide = Utf8ToUtf16(utf8Path);
  return _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"wb");
}

std::string DescribeMisnamedExport(platform::LoadedLibrary* library, const std::string& path) {
  if (platform::FindSymbol(library, XT_EXPORT_NAME_UTF8) != nullptr) {
    return path + " exports 初始化 spelled in UTF-8; a Windows host looks it up in code page 936 "
                  "(the bytes B3 F5 CA BC BB AF)";
  }
  if (platform::FindSymbol(library, "_XtInitialise@8") || platform::FindSymbol(library, "XtInitialise@8")) {
    return path + " exports its entry under a decorated name, not as 初始化";
  }
  return {};
}

namespace {

std::string ModuleFileName(HMODULE module) {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(module, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf16ToUtf8(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::string OwnProgramPath() { return ModuleFileName(nullptr); }

CodeLocation LocateAddress(uintptr_t address, const void* anchor) {
  MEMORY_BASIC_INFORMATION at{};
  MEMORY_BASIC_INFORMATION plugin{};
  if (::VirtualQuery(reinterpret_cast<const void*>(address), &at, sizeof at) != sizeof at || at.State != MEM_COMMIT ||
      at.Type != MEM_IMAGE) {
    return {};
  }
  std::string name = ModuleFileName(static_cast<HMODULE>(at.AllocationBase));
  if (::VirtualQuery(anchor, &plugin, sizeof plugin) != sizeof plugin || plugin.AllocationBase != at.AllocationBase) {
    return {CodePlace::OtherModule, name};
  }
  constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return {(at.Protect & kExecutable) != 0 ? CodePlace::ModuleCode : CodePlace::ModuleData, name};
}

namespace {

// Stack that a thread keeps in reserve for the handler of its own stack overflow.
constexpr ULONG kOverflowReserve = 64 * 1024;

struct ThreadStart {
  void (*body)(void*, std::size_t);
  void* context;
  std::size_t index;
};

unsigned __stdcall StartThread(void* data) {
  const auto* start = static_cast<const ThreadStart*>(data);
  ULONG reserve = kOverflowReserve;
  // Without the reserve the overflow is still reported by the exit status the checker reads, only not by the handler.
  static_cast<void>(::SetThreadStackGuarantee(&reserve));
  start->body(start->context, start->index);
  return 0;
}

FaultHandler gFaultHandler = nullptr;

// The C runtime turns access violations, illegal instructions and arithmetic faults into signals; a stack overflow
// it leaves to the system, which ends the process without a word. A vectored handler sees it first.
LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && gFaultHandler != nullptr) {
    gFaultHandler(SIGSEGV, true);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnSignal(int signal) {
  if (gFaultHandler != nullptr) gFaultHandler(signal, false);
  ::ExitProcess(128 + static_cast<UINT>(signal));
}

}  // namespace

bool RunOnThreads(std::size_t count, std::size_t stackBytes, void (*body)(void* context, std::size_t index),
                  void* context) noexcept {
  std::vector<ThreadStart> starts(count);
  std::vector<HANDLE> threads;
  threads.reserve(count);
  bool all = true;
  for (std::size_t k = 0; k < count; ++k) {
    starts[k] = {body, context, k};
    // _beginthreadex rather than CreateThread: the C runtime's per-thread state, and its translation of faults into
    // signals, then hold on the thread.
    uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), StartThread, &starts[k],
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
      all = false;
      break;
    }
    threads.push_back(reinterpret_cast<HANDLE>(thread));
  }
  for (HANDLE thread : threads) {
    // Waiting on a valid thread handle without a time limit returns when the thread ends; closing it cannot fail.
    static_cast<void>(::WaitForSingleObject(thread, INFINITE));
    static_cast<void>(::CloseHandle(thread));
  }
  return all;
}

void InstallFaultHandler(FaultHandler handler) noexcept {
  gFaultHandler = handler;
  static bool installed = false;
  if (installed) return;
  installed = true;
  ULONG reserve = kOverflowReserve;
  static_cast<void>(::SetThreadStackGuarantee(&reserve));
  // The handle is kept for the life of the process: the handler is never removed.
  static_cast<void>(::AddVectoredExceptionHandler(1, OnException));
  // std::signal fails only for a signal number the runtime does not know, which none of these is.
  for (int signal : {SIGSEGV, SIGILL, SIGFPE, SIGABRT}) static_cast<void>(std::signal(signal, OnSignal));
}

namespace {
// A slot of the system's thread-local storage, made before main: TlsGetValue never allocates, unlike the emulated
// thread_local of the compiler's runtime, whose first access on a thread does. TlsAlloc fails only when the process
// has used up its slots, and then every mark reads as null.
const DWORD kMarkSlot = ::TlsAlloc();
}  // namespace

void SetThreadMark(const char* mark) noexcept {
  // Setting a slot that TlsAlloc gave cannot fail.
  if (kMarkSlot != TLS_OUT_OF_INDEXES) static_cast<void>(::TlsSetValue(kMarkSlot, const_cast<char*>(mark)));
}

const char* ThreadMark() noexcept {
  return kMarkSlot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<const char*>(::TlsGetValue(kMarkSlot));
}

}  // namespace xt::host::system
