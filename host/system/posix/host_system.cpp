// The substitute host on Linux: iconv for code page 936, malloc for host blocks, ELF shared libraries.
#include "host/system/host_system.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace xt::host::system {

namespace {

bool IsPrivateUse(char32_t c) noexcept { return c >= 0xE000 && c <= 0xF8FF; }

// One iconv conversion state per call: iconv_t may not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`, appending to `out`; false (out unchanged) when iconv refuses the sequence.
  bool Convert(std::string_view in, std::string& out) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* source = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* target = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(handle_, &source, &left, &target, &room) == static_cast<std::size_t>(-1) || left != 0) return false;
    out.append(buffer, sizeof buffer - room);
    return true;
  }

 private:
  iconv_t handle_;
};

bool IsLeadByte(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) noexcept { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936) {
  Converter converter("UTF-16LE", "CP936");
  std::u16string out;
  out.reserve(cp936.size());
  std::string units;
  for (std::size_t k = 0; k < cp936.size();) {
    auto b = static_cast<unsigned char>(cp936[k]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++k;
      continue;
    }
    // One character at a time, so that one the code page does not define costs that character only.
    std::size_t length = IsLeadByte(b) && k + 1 < cp936.size() ? 2 : 1;
    units.clear();
    if (!converter.Convert(cp936.substr(k, length), units) || units.size() != 2) {
      // A lead byte and a trail byte are one character the code page leaves undefined; a lead byte without a trail
      // byte is one of its own.
      bool pair = length == 2 && IsTrailByte(static_cast<unsigned char>(cp936[k + 1]));
      out += u'\uFFFD';
      k += pair ? 2 : 1;
      continue;
    }
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(units[0]) |
                                          (static_cast<unsigned char>(units[1]) << 8));
    out += IsPrivateUse(unit) ? u'\uFFFD' : unit;
    k += length;
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view utf16, bool* lossless) {
  Converter converter("CP936", "UTF-16LE");
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t k = 0; k < utf16.size(); ++k) {
    char16_t unit = utf16[k];
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (surrogate || IsPrivateUse(unit) || !converter.Convert(std::string_view(bytes, 2), out)) {
      out += '?';
      if (lossless) *lossless = false;
    }
  }
  return out;
}

void* AllocateHostBlock(std::size_t bytes) noexcept { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

void FreeHostBlock(void* block) noexcept { std::free(block); }

LibraryKind LoadableLibraryKind() noexcept { return LibraryKind::LinuxLibrary; }

std::FILE* OpenFileForWriting(const std::string& utf8Path) { return std::fopen(utf8Path.c_str(), "wb"); }

std::string DescribeMisnamedExport(platform::LoadedLibrary*, const std::string&) { return {}; }

}  // namespace xt::host::system
