// Format: a code page 936 text made from a UTF-16 pattern and arguments, for log lines and replies.
//
//   xt::Text line = xt::kit::Format(u"{} 掷出 {}，共 {} 点", name, text, 12);
//
// The pattern is a u"..." literal in which each "{}" stands for the next argument and "{{" and "}}" for a brace.
// The pattern is checked when the program is compiled: a pattern with more or fewer "{}" than arguments, or with any
// other use of a brace ("{0}", "{:x}", a lone "}"), does not compile.
//
// Arguments, by type:
//   - byte strings (const char*, std::string_view, std::string, Text): code page 936 bytes, copied as they are, as
//     the host and the events give them (null is empty);
//   - UTF-16 strings (const char16_t*, std::u16string_view, std::u16string): converted;
//   - Utf8{text}: UTF-8 bytes (a web service's answer), converted;
//   - integers of every width: in decimal, with "-" when negative; bool: "true" or "false";
//   - float and double: as C's "%.13g" writes them (1e+20, 0.1, "nan", "inf"), the same on both builds.
// Any other type (a single char, a pointer, an enum) does not compile: say which text it stands for.
// What cannot be converted becomes "?" (kit/text.h).
//
// The result is a new Text owned by the caller; the empty Text when memory runs out. Thread-safe.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"

namespace xt::kit {

// A UTF-8 text as a format argument.
struct Utf8 {
  std::string_view text;
};

namespace detail {

// Called while a pattern is checked at compile time; being no constant expression, a call is the compiler's error
// message.
void TheFormatPatternHasMorePlaceholdersThanArguments();
void TheFormatPatternHasFewerPlaceholdersThanArguments();
void TheFormatPatternUsesABraceOtherThanAsPlaceholderOrEscape();

// The number of "{}" in the pattern, or -1 when a brace is used otherwise.
constexpr int CountPlaceholders(std::u16string_view pattern) noexcept {
  int count = 0;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    char16_t c = pattern[k];
    if (c != u'{' && c != u'}') continue;
    if (k + 1 < pattern.size() && pattern[k + 1] == c) {  // "{{" or "}}"
      ++k;
      continue;
    }
    if (c == u'{' && k + 1 < pattern.size() && pattern[k + 1] == u'}') {
      ++count;
      ++k;
      continue;
    }
    return -1;
  }
  return count;
}

// One argument as the core formats it.
struct FormatArgument {
  enum class Kind : uint8_t { kGbk, kUtf16, kUtf8, kSigned, kUnsigned, kReal, kBool };
  Kind kind;
  std::string_view bytes{};
  std::u16string_view wide{};
  int64_t signedValue = 0;
  uint64_t unsignedValue = 0;
  double real = 0;
};

inline FormatArgument MakeArgument(std::string_view gbk) noexcept {
  return {.kind = FormatArgument::Kind::kGbk, .bytes = gbk};
}
inline FormatArgument MakeArgument(const char* gbk) noexcept {
  return MakeArgument(std::string_view(gbk != nullptr ? gbk : ""));
}
inline FormatArgument MakeArgument(const std::string& gbk) noexcept { return MakeArgument(std::string_view(gbk)); }
inline FormatArgument MakeArgument(const Text& gbk) noexcept { return MakeArgument(gbk.view()); }
inline FormatArgument MakeArgument(std::u16string_view utf16) noexcept {
  return {.kind = FormatArgument::Kind::kUtf16, .wide = utf16};
}
inline FormatArgument MakeArgument(const char16_t* utf16) noexcept {
  return MakeArgument(std::u16string_view(utf16 != nullptr ? utf16 : u""));
}
inline FormatArgument MakeArgument(const std::u16string& utf16) noexcept {
  return MakeArgument(std::u16string_view(utf16));
}
inline FormatArgument MakeArgument(Utf8 utf8) noexcept {
  return {.kind = FormatArgument::Kind::kUtf8, .bytes = utf8.text};
}
// A template, so that no pointer or enumeration reaches it through a conversion to bool.
template <std::same_as<bool> T>
FormatArgument MakeArgument(T value) noexcept {
  return {.kind = FormatArgument::Kind::kBool, .signedValue = value ? 1 : 0};
}

template <typename T>
concept FormatInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                        !std::same_as<T, wchar_t>;

template <FormatInteger T>
FormatArgument MakeArgument(T value) noexcept {
  if constexpr (std::is_signed_v<T>) {
    return {.kind = FormatArgument::Kind::kSigned, .signedValue = static_cast<int64_t>(value)};
  } else {
    return {.kind = FormatArgument::Kind::kUnsigned, .unsignedValue = static_cast<uint64_t>(value)};
  }
}

template <std::floating_point T>
FormatArgument MakeArgument(T value) noexcept {
  return {.kind = FormatArgument::Kind::kReal, .real = static_cast<double>(value)};
}

// A type the formatter takes: one of the overloads above accepts it without a user's conversion.
template <typename T>
concept Formattable = requires(const T& value) { MakeArgument(value); } && !std::same_as<std::decay_t<T>, char> &&
                      !std::same_as<std::decay_t<T>, char16_t>;

// The core every typed call ends in: the pattern's pieces and the arguments, in code page 936.
Text FormatArguments(std::u16string_view pattern, std::span<const FormatArgument> arguments) noexcept;

}  // namespace detail

// A pattern checked against the number of arguments when the program is compiled.
template <typename... Args>
class FormatPattern {
 public:
  template <typename Literal>
    requires std::convertible_to<const Literal&, std::u16string_view>
  consteval FormatPattern(const Literal& pattern) : pattern_(pattern) {  // NOLINT: implicit by design
    int count = detail::CountPlaceholders(pattern_);
    if (count < 0) detail::TheFormatPatternUsesABraceOtherThanAsPlaceholderOrEscape();
    if (count > static_cast<int>(sizeof...(Args))) detail::TheFormatPatternHasMorePlaceholdersThanArguments();
    if (count < static_cast<int>(sizeof...(Args))) detail::TheFormatPatternHasFewerPlaceholdersThanArguments();
  }
  constexpr std::u16string_view pattern() const noexcept { return pattern_; }

 private:
  std::u16string_view pattern_;
};

template <detail::Formattable... Args>
Text Format(FormatPattern<std::type_identity_t<Args>...> pattern, const Args&... arguments) noexcept {
  const detail::FormatArgument list[sizeof...(Args) + 1] = {detail::MakeArgument(arguments)..., {}};
  return detail::FormatArguments(pattern.pattern(), std::span<const detail::FormatArgument>(list, sizeof...(Args)));
}

}  // namespace xt::kit
