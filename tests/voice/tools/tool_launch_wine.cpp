// Under Wine: a Windows program of main\corn starts the real Unix tool and waits for it.
//
// This is a test tool, not part of the plugin: like tools/windows_reference it talks to the system directly. What
// works under Wine 8 (measured with small probes):
//   - CreateProcessW of a Unix executable starts it, but the process handle it returns cannot be waited on
//     (WaitForSingleObject fails at once) and no exit code comes back, so a caller would read the output file before
//     the tool has written it.
//   - ntdll's __wine_unix_spawnvp(argv, wait = 1) forks and execs the Unix program with UTF-8 words and, waiting,
//     returns its exit code (an NTSTATUS error such as 0xC0000034 when it cannot be started). It is stdcall on i686.
//     About 1.5 ms per start.
// Paths arrive as Windows paths ("Z:\work\...\main\data\voice\48213a.pcm"); kernel32's wine_get_unix_file_name turns
// each word that is an absolute Windows path into the Unix path the tool opens (the last part need not exist yet).
// The Unix tool writes to the Wine process's own Unix descriptors, which Windows code cannot redirect; when the
// wrapper wants the tool's output in a file, /bin/sh opens it and execs the tool (the words stay positional
// parameters).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/voice/tools/tool_calls.h"
#include "tests/voice/tools/tool_launch.h"

namespace xt::test::voice {

namespace {

using UnixSpawn = LONG(WINAPI*)(char* const argv[], int wait);
using UnixFileNameFunction = char*(CDECL*)(LPCWSTR dosPath);

// The Unix path of the file the tool's output goes to; empty to leave it where Wine has it.
std::string& OutputFile() {
  static std::string file;
  return file;
}

// kernel32's wine_get_unix_file_name: a Unix path in a block of the process heap, or null.
char* UnixFileName(const std::u16string& dosPath) {
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  // GetProcAddress returns a generic function pointer; this is what Wine exports under the name.
  auto convert =
      reinterpret_cast<UnixFileNameFunction>(reinterpret_cast<void*>(::GetProcAddress(kernel32, "wine_get_unix_file_name")));
  if (convert == nullptr) return nullptr;
  std::wstring wide(dosPath.begin(), dosPath.end());
  return convert(wide.c_str());
}

bool IsWindowsAbsolutePath(const std::u16string& word) {
  bool drive = word.size() >= 3 && ((word[0] >= u'A' && word[0] <= u'Z') || (word[0] >= u'a' && word[0] <= u'z')) &&
               word[1] == u':' && (word[2] == u'\\' || word[2] == u'/');
  bool unc = word.size() >= 2 && word[0] == u'\\' && word[1] == u'\\';
  return drive || unc;
}

}  // namespace

int LaunchTool(std::string_view target, const std::vector<std::u16string>& words) {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // GetProcAddress returns a generic function pointer; this is what Wine exports under the name.
  auto spawn = reinterpret_cast<UnixSpawn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "__wine_unix_spawnvp")));
  if (spawn == nullptr) {
    std::fprintf(stderr, "voice tool launcher: not running under Wine, cannot start %.*s\n",
                 static_cast<int>(target.size()), target.data());
    return 127;
  }
  std::vector<std::string> arguments;
  if (!OutputFile().empty()) {
    // The tool's output goes to the file: a shell opens it and then runs the tool with the words as they are (they
    // are positional parameters, which the shell never reads as commands).
    arguments = {"/bin/sh", "-c", "out=\"$1\"; shift; exec \"$@\" >>\"$out\" 2>&1", "sh", OutputFile()};
  }
  arguments.emplace_back(target);
  for (const std::u16string& word : words) {
    char* converted = IsWindowsAbsolutePath(word) ? UnixFileName(word) : nullptr;
    if (converted != nullptr) {
      arguments.emplace_back(converted);
      ::HeapFree(::GetProcessHeap(), 0, converted);
    } else {
      arguments.push_back(Utf16ToUtf8(word));
    }
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  LONG status = spawn(argv.data(), 1);
  if (static_cast<ULONG>(status) >= 0xC0000000UL) {
    std::fprintf(stderr, "voice tool launcher: cannot start %.*s (status 0x%08lx)\n", static_cast<int>(target.size()),
                 target.data(), static_cast<unsigned long>(status));
    return 127;
  }
  return static_cast<int>(status);
}

std::string InheritedDescriptors() { return {}; }

bool RedirectOutput(std::string_view path) {
  std::u16string wide = Cp936ToUtf16(path);
  char* unixPath = UnixFileName(wide);
  if (unixPath == nullptr) return false;
  OutputFile() = unixPath;
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return true;
}

std::u16string RawCommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  std::u16string out;
  for (const wchar_t* p = line; p != nullptr && *p != 0; ++p) out += static_cast<char16_t>(*p);
  return out;
}

}  // namespace xt::test::voice
