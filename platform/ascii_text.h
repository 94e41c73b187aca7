// ASCII letters in byte texts (code page 936, UTF-8): case folding that touches the 52 ASCII letters only, as the
// system's case-insensitive comparisons do. The one routine of the system for each; pure, constexpr, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace xt::platform {

constexpr bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the texts are equal once their ASCII letters are folded to one case ("Set-Cookie", "set-cookie").
constexpr bool EqualsAsciiFolded(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (LowerAscii(a[k]) != LowerAscii(b[k])) return false;
  }
  return true;
}

// True when `needle` occurs in `text` with ASCII letters folded; an empty needle is always found.
constexpr bool ContainsAsciiFolded(std::string_view text, std::string_view needle) noexcept {
  if (needle.size() > text.size()) return false;
  for (std::size_t k = 0; k + needle.size() <= text.size(); ++k) {
    if (EqualsAsciiFolded(text.substr(k, needle.size()), needle)) return true;
  }
  return false;
}

// The text without the ASCII spaces and tabs at both ends (the blanks around an HTTP header's name and value).
constexpr std::string_view TrimAsciiBlanks(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A copy with the ASCII letters lower-cased. May throw std::bad_alloc.
inline std::string LowerAsciiCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

}  // namespace xt::platform
