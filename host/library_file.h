// What a plugin file is before the host loads it: a library of the kind this host loads, or what else (a library for
// the other platform or processor, no library at all), and whether it is complete. Both platforms' rules are here,
// chosen by the kind of library asked for, so that either can be checked on either platform. Pure, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace xt::host {

// The libraries a host can load: the Windows host loads i686 DLLs, the Linux host x86_64 ELF shared libraries.
enum class LibraryKind : unsigned char { WindowsDll, LinuxLibrary };

// Why a file whose first bytes are `head` is not a library of the kind (for the refusal message: "a 64-bit DLL: the
// host loads 32-bit (i686) plugins"); empty when it is one.
std::string DescribeLibraryFormat(std::string_view head, LibraryKind kind);

// Why the file, read whole, is incomplete ("cut short: ..."): a library whose headers or sections reach past the end
// of the file; empty when every part the headers name lies inside it.
std::string DescribeTruncation(std::string_view file);

}  // namespace xt::host
