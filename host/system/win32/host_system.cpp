// The substitute host on Windows: the system's code page 936 conversions, the process heap for host blocks, i686
// DLLs whose export a host finds by its code page 936 name.
#include "host/system/host_system.h"

#include <windows.h>

#include <cwchar>
#include <optional>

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

}  // namespace xt::host::system
