// Byte-level search helpers shared by the http/ units (not part of the library's interface).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xt::http::detail {

// The first occurrence of `needle` at or after `from` (0-based), folding ASCII letters when `fold`; npos when absent
// or when `from` lies beyond the end. An empty needle is found at `from`.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from, bool fold) noexcept;

bool ContainsFolded(std::string_view text, std::string_view needle) noexcept;
bool StartsWithFolded(std::string_view text, std::string_view prefix) noexcept;

// Trim without a copy: ASCII spaces and A1 A1 pairs off both ends.
std::string_view TrimView(std::string_view text) noexcept;

// The pieces between separators, empty pieces included; an empty separator gives the whole text. May throw
// std::bad_alloc.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);

}  // namespace xt::http::detail
