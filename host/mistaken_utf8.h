// Texts that look like UTF-8 where code page 936 is due: the commonest text fault of a plugin, which writes its texts
// in the encoding of its source files and forgets to convert them. Such a text is often well-formed code page 936 as
// well (the UTF-8 of 星糖, E6 98 9F E7 B3 96, reads as 鏄熺硸), so the host cannot refuse it by its form alone.
//
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace xt::host {

// True when the bytes are well-formed UTF-8 and hold at least one three- or four-byte sequence of a Chinese,
// Japanese or Korean character, a CJK punctuation mark or a full-width form: what a Chinese text written in UTF-8
// holds. Code page 936 text practically never reads so (its two-byte characters would have to chain into such
// sequences), and plain ASCII, which both encodings share, never does.
bool LooksLikeUtf8(std::string_view bytes) noexcept;

// For a finding: `"星糖" in UTF-8, which a host reads as "鏄熺硸"`, each reading cut after 24 characters.
std::string DescribeMistakenUtf8(std::string_view bytes);

}  // namespace xt::host
