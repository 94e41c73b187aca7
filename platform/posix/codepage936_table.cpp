// Embeds codepage936_table.bin (generated under Wine, see tools/windows_reference/generate.sh) into the library.
// The table always occupies exactly its size, whatever the file holds; the agreement tests check the content.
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
    // A longer file stops the assembler ("moving .org backwards"); a shorter one is padded with zeros, which the
    // agreement tests reject, and never read past.
    ".org xt_codepage936_table + 196112\n"
    ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const xt::platform::detail::CodePage936Table xt_codepage936_table;

namespace xt::platform::detail {

const CodePage936Table& CodePage936() noexcept { return xt_codepage936_table; }

}  // namespace xt::platform::detail
