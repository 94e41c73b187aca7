// The substitute host's own seam to the operating system: what it does differently on Windows and on Linux, one
// source per system (host/system/win32/, host/system/posix/), picked by CMake. Nothing else in host/ asks which
// system it runs on.
//
// The host converts code page 936 with the system's own converter (MultiByteToWideChar and WideCharToMultiByte on
// Windows, iconv on Linux) and allocates the blocks it stores for a plugin with the contract's allocator
// (HeapAlloc on the process heap on Windows, malloc on Linux), not with the plugin's platform layer, so that a fault
// in the plugin's codec or block allocator shows in the host's checks. Both converters agree on every code the code
// page defines (measured over all of them); everything else is made to come out the same on both, as said below.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/library_file.h"

namespace xt::platform {
struct LoadedLibrary;
}

namespace xt::host::system {

// ---------------------------------------------------------------------------------------------------------------------
// Code page 936
// ---------------------------------------------------------------------------------------------------------------------

// Code page 936 to UTF-16. A lead byte and a trail byte that the code page leaves undefined, a code of its
// user-defined areas (which the systems map into the private use area, or not at all), a lone lead byte and a byte
// the code page does not define each come out as one U+FFFD.
std::u16string Cp936ToUtf16(std::string_view cp936);

// UTF-16 to code page 936. A character the code page cannot represent, one of the private use area, and a lone
// surrogate each become "?" (one per UTF-16 unit, never a look-alike), and clear *lossless when given.
std::string Utf16ToCp936(std::u16string_view utf16, bool* lossless = nullptr);

// ---------------------------------------------------------------------------------------------------------------------
// Host blocks
// ---------------------------------------------------------------------------------------------------------------------

// A zero-filled block of `bytes` bytes from the allocator the contract names for blocks a host stores (the process
// heap on Windows, malloc on Linux); null when memory runs out.
void* AllocateHostBlock(std::size_t bytes) noexcept;
// Releases a block of that allocator (one the plugin stored, too); null is ignored.
void FreeHostBlock(void* block) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Files and libraries
// ---------------------------------------------------------------------------------------------------------------------

// The kind of plugin library this host loads.
LibraryKind LoadableLibraryKind() noexcept;

// Opens a file for writing (binary, truncated) by its UTF-8 path; null when it cannot be opened. On Windows through
// the wide-character call, so the path need not fit the ANSI code page. The caller closes it.
std::FILE* OpenFileForWriting(const std::string& utf8Path);

// For a loaded library that does not export 初始化 under the name this system looks it up by: what it exports
// instead, when it is a plugin's entry under a wrong name (on Windows the UTF-8 spelling, or a decorated name); empty
// when there is nothing to tell.
std::string DescribeMisnamedExport(platform::LoadedLibrary* library, const std::string& path);

// The path of this program's own executable (UTF-8); empty when the system does not tell.
std::string OwnProgramPath();

// Where an address lies, seen from the module that holds `anchor` (a plugin's export): in that module's code, in its
// data, in another module (an executable or a library) or in none. `module` names the module found (UTF-8 path).
enum class CodePlace : uint8_t { ModuleCode, ModuleData, OtherModule, NoModule };
struct CodeLocation {
  CodePlace place = CodePlace::NoModule;
  std::string module;
};
CodeLocation LocateAddress(uintptr_t address, const void* anchor);

// ---------------------------------------------------------------------------------------------------------------------
// Threads and faults
// ---------------------------------------------------------------------------------------------------------------------

// Runs body(context, k) for k = 0 .. count - 1, each on a new thread of its own whose stack is `stackBytes` (on
// Windows its reserve, as a host's threads have it), all at once, and waits until every one has ended. Each thread is
// prepared so that a fault handler (below) can report a stack overflow on it. False when a thread could not be
// started; the others are still waited for.
bool RunOnThreads(std::size_t count, std::size_t stackBytes, void (*body)(void* context, std::size_t index),
                  void* context) noexcept;

// Installs `handler` for the faults a plugin can cause on any thread: an invalid memory access, an illegal
// instruction, an arithmetic fault, an abort (and a bus error where there is one), each named by its C signal
// number, and a stack overflow, which it reports as SIGSEGV with `stackOverflow` set. The handler runs on the
// faulting thread (for a stack overflow on a thread of RunOnThreads, or on the one that installed it, on spare stack
// space) and must not return. Installing again replaces the handler.
using FaultHandler = void (*)(int signal, bool stackOverflow);
void InstallFaultHandler(FaultHandler handler) noexcept;

// A mark of the calling thread's own (null until set), which a fault handler may read on the faulting thread: it
// never allocates and takes no lock.
void SetThreadMark(const char* mark) noexcept;
const char* ThreadMark() noexcept;

}  // namespace xt::host::system
