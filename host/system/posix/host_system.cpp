// The substitute host on Linux: iconv for code page 936, malloc for host blocks, ELF shared libraries.
#include "host/system/host_system.h"

#include <iconv.h>

#include <cstdlib>
#include <optional>

#include "host/system/cp936_walk.h"

namespace xt::host::system {

namespace {

// One iconv conversion state per call: iconv_t may not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; nothing when iconv refuses the sequence.
  std::optional<std::string> Convert(std::string_view in) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* source = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* target = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(handle_, &source, &left, &target, &room) == static_cast<std::size_t>(-1) || left != 0) {
      return std::nullopt;
    }
    return std::string(buffer, sizeof buffer - room);
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936) {
  Converter converter("UTF-16LE", "CP936");
  return detail::DecodeByCharacter(cp936, [&](std::string_view bytes) -> std::optional<char16_t> {
    std::optional<std::string> units = converter.Convert(bytes);
    if (!units || units->size() != 2) return std::nullopt;
    return static_cast<char16_t>(static_cast<unsigned char>((*units)[0]) |
                                 (static_cast<unsigned char>((*units)[1]) << 8));
  });
}

std::string Utf16ToCp936(std::u16string_view utf16, bool* lossless) {
  Converter converter("CP936", "UTF-16LE");
  return detail::EncodeByCharacter(utf16, lossless, [&](char16_t unit) {
    const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return converter.Convert(std::string_view(bytes, 2));
  });
}

void* AllocateHostBlock(std::size_t bytes) noexcept { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

void FreeHostBlock(void* block) noexcept { std::free(block); }

LibraryKind LoadableLibraryKind() noexcept { return LibraryKind::LinuxLibrary; }

std::FILE* OpenFileForWriting(const std::string& utf8Path) { return std::fopen(utf8Path.c_str(), "wb"); }

std::string DescribeMisnamedExport(platform::LoadedLibrary*, const std::string&) { return {}; }

}  // namespace xt::host::system
