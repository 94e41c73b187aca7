// Embeds codepage936_table.bin (generated under Wine, see tools/windows_reference/generate.sh) into the library.
// The assembler checks the file's size, so a truncated or foreign file fails the build instead of the codec.
#include "platform/posix/codepage936_table.h"

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "the table holds little-endian 16-bit values");
static_assert(sizeof(xt::platform::detail::CodePage936Table) == 196112, "the table's layout matches the file");

#ifndef XT_CODEPAGE936_TABLE_FILE
#error "XT_CODEPAGE936_TABLE_FILE names codepage936_table.bin (set by platform/CMakeLists.txt)"
#endif

// Hidden, so that the shared plugin library reaches it PC-relative like any other internal constant.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl xt_codepage936_table\n"
    ".hidden xt_codepage936_table\n"
    "xt_codepage936_table:\n"
    ".incbin \"" XT_CODEPAGE936_TABLE_FILE "\"\n"
    "xt_codepage936_table_end:\n"
    ".if (xt_codepage936_table_end - xt_codepage936_table) != 196112\n"
    ".error \"codepage936_table.bin does not have the size of the table\"\n"
    ".endif\n"
    ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const xt::platform::detail::CodePage936Table xt_codepage936_table;

namespace xt::platform::detail {

const CodePage936Table& CodePage936() noexcept { return xt_codepage936_table; }

}  // namespace xt::platform::detail
