// The substitute host on Windows: the system's code page 936 conversions, the process heap for host blocks, i686
// DLLs whose export a host finds by its code page 936 name.
#include "host/system/host_system.h"

#include <windows.h>

#include <cwchar>

#include "contract/host_contract.h"
#include "host/text_convert.h"
#include "platform/dynamic_library.h"

namespace xt::host::system {

namespace {

constexpr UINT kCodePage936 = 936;

bool IsPrivateUse(wchar_t c) noexcept { return c >= 0xE000 && c <= 0xF8FF; }
bool IsLeadByte(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) noexcept { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936) {
  std::u16string out;
  out.reserve(cp936.size());
  for (std::size_t k = 0; k < cp936.size();) {
    auto b = static_cast<unsigned char>(cp936[k]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++k;
      continue;
    }
    // One character at a time, refusing what the code page does not define (MB_ERR_INVALID_CHARS), so that such a
    // byte costs itself only, as on Linux.
    int length = IsLeadByte(b) && k + 1 < cp936.size() ? 2 : 1;
    wchar_t unit = 0;
    int units = ::MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, cp936.data() + k, length, &unit, 1);
    if (units != 1) {
      // A lead byte and a trail byte are one character the code page leaves undefined; a lead byte without a trail
      // byte is one of its own.
      bool pair = length == 2 && IsTrailByte(static_cast<unsigned char>(cp936[k + 1]));
      out += u'\uFFFD';
      k += pair ? 2 : 1;
      continue;
    }
    out += IsPrivateUse(unit) ? u'\uFFFD' : static_cast<char16_t>(unit);
    k += static_cast<std::size_t>(length);
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view utf16, bool* lossless) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t unit : utf16) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    // No best fit: a character without a form of its own becomes "?", as on Linux.
    wchar_t wide = static_cast<wchar_t>(unit);
    char bytes[4];
    BOOL defaulted = FALSE;
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    int length = surrogate || IsPrivateUse(wide)
                     ? 0
                     : ::WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes,
                                             nullptr, &defaulted);
    if (length <= 0 || defaulted) {
      out += '?';
      if (lossless) *lossless = false;
      continue;
    }
    out.append(bytes, static_cast<std::size_t>(length));
  }
  return out;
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
