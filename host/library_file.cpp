#include "host/library_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace xt::host {

std::string DescribeLibraryFormat(std::string_view head, LibraryKind kind) {
  bool elf = head.substr(0, 4) == "\x7f" "ELF";
  bool pe = head.substr(0, 2) == "MZ";
  if (kind == LibraryKind::WindowsDll) {
    if (elf) return "a Linux library: load it with the Linux build of xingtang-host";
    if (!pe) return "not a Windows DLL";
    if (head.size() >= 0x40) {
      uint32_t offset = 0;
      std::memcpy(&offset, head.data() + 0x3C, 4);
      if (offset + 6 <= head.size() && head.substr(offset, 4) == std::string_view("PE\0\0", 4)) {
        uint16_t machine = 0;
        std::memcpy(&machine, head.data() + offset + 4, 2);
        if (machine == 0x8664) return "a 64-bit DLL: the host loads 32-bit (i686) plugins";
        if (machine != 0x14C) return "a DLL for another processor";
      }
    }
    return "";
  }
  if (pe) return "a Windows DLL: load it with xingtang-host.exe (under Wine on Linux)";
  if (!elf) return "not an ELF shared library";
  if (head.size() > 4 && head[4] == 1) return "a 32-bit ELF library: this host is 64-bit";
  return "";
}

// A library whose headers or sections reach past the end of the file (a copy cut short) is refused before it is
// loaded: the Linux loader maps such a file and faults when it touches the missing part, and Wine loads it and runs
// whatever code the copy happens to hold. Empty when every part the headers name lies inside the file, or when the
// file is no 64-bit ELF and no PE image (DescribeLibraryFormat judges those).
std::string DescribeTruncation(std::string_view file) {
  auto read = [&file](uint64_t at, unsigned width, uint64_t* value) {
    *value = 0;
    if (at > file.size() || width > file.size() - at) return false;
    for (unsigned k = 0; k < width; ++k) *value |= uint64_t{static_cast<unsigned char>(file[at + k])} << (8 * k);
    return true;
  };
  uint64_t size = file.size();
  uint64_t reach = 0;  // the furthest byte the headers name
  auto extent = [&reach](uint64_t offset, uint64_t count, uint64_t each) {
    uint64_t end = offset + count * each;
    if (end < offset) end = UINT64_MAX;
    reach = std::max(reach, end);
  };
  if (file.substr(0, 4) == "\x7f" "ELF" && file.size() > 5 && file[4] == 2 && file[5] == 1) {
    uint64_t phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    if (!read(0x20, 8, &phoff) || !read(0x28, 8, &shoff) || !read(0x36, 2, &phentsize) || !read(0x38, 2, &phnum) ||
        !read(0x3A, 2, &shentsize) || !read(0x3C, 2, &shnum)) {
      return "cut short inside its ELF header";
    }
    extent(phoff, phnum, phentsize);
    extent(shoff, shnum, shentsize);
    for (uint64_t k = 0; k < phnum && reach <= size; ++k) {
      uint64_t type = 0, offset = 0, length = 0;
      read(phoff + k * phentsize, 4, &type);
      read(phoff + k * phentsize + 8, 8, &offset);
      read(phoff + k * phentsize + 32, 8, &length);
      if (type == 1) extent(offset, 1, length);  // PT_LOAD: the bytes the loader maps
    }
  } else if (file.substr(0, 2) == "MZ") {
    uint64_t pe = 0, signature = 0, sections = 0, optionalSize = 0;
    if (!read(0x3C, 4, &pe) || !read(pe, 4, &signature)) return "cut short inside its PE header";
    if (signature != 0x4550) return "";  // "PE\0\0": without it the file is no image the loader takes anyway
    if (!read(pe + 6, 2, &sections) || !read(pe + 20, 2, &optionalSize)) return "cut short inside its PE header";
    uint64_t table = pe + 24 + optionalSize;
    extent(table, sections, 40);
    for (uint64_t k = 0; k < sections && reach <= size; ++k) {
      uint64_t rawSize = 0, rawOffset = 0;
      read(table + k * 40 + 16, 4, &rawSize);
      read(table + k * 40 + 20, 4, &rawOffset);
      if (rawSize != 0) extent(rawOffset, 1, rawSize);
    }
  }
  if (reach <= size) return "";
  return "cut short: the file has " + std::to_string(size) + " bytes, but its headers name parts up to byte " +
         (reach == UINT64_MAX ? std::string("2^64") : std::to_string(reach)) + " (an incomplete copy?)";
}

}  // namespace xt::host
