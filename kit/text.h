// Text helpers: conversions between the three encodings a plugin meets — code page 936 (GBK), in which every text
// crosses the host boundary; UTF-16, in which the plugin writes its own texts (u"..." literals) and the JSON library
// works; and UTF-8, which web services, files and the source code itself use — and TextIn, the parameter type of the
// kit's calls that take a text the plugin writes.
//
// Code page 936 is converted by the platform codec (platform/codepage936.h), which converts exactly as Windows does
// (MultiByteToWideChar / WideCharToMultiByte with code page 936) on both builds. What cannot be converted:
//   - towards code page 936, a character the code page lacks becomes "?", one per UTF-16 unit: a character beyond
//     U+FFFF (an emoji) becomes "??", a lone surrogate "?";
//   - from code page 936, a lead byte with no valid trail becomes "?" (taking the trail with it when there is one,
//     as Windows does), a lone lead byte at the end "?";
//   - from UTF-8, each malformed sequence (a stray continuation byte, a truncated or overlong sequence, a surrogate
//     or a value above U+10FFFF) becomes U+FFFD, one per maximal ill-formed part, as Unicode recommends; towards
//     code page 936 that is a "?" again;
//   - towards UTF-8, a lone surrogate becomes U+FFFD.
// A zero byte or unit is converted like any other character; nothing stops at it.
//
// Null and empty: an empty input gives an empty result. Ownership: every result is a new value owned by the caller.
// When memory runs out the result is empty (nothing throws). Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace xt::kit {

// ---------------------------------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------------------------------

// UTF-16 to code page 936.
Text GbkFromUtf16(std::u16string_view utf16) noexcept;
// UTF-8 to code page 936.
Text GbkFromUtf8(std::string_view utf8) noexcept;
// Code page 936 to UTF-16.
std::u16string Utf16FromGbk(std::string_view gbk) noexcept;
// Code page 936 to UTF-8.
std::string Utf8FromGbk(std::string_view gbk) noexcept;
// UTF-8 to UTF-16.
std::u16string Utf16FromUtf8(std::string_view utf8) noexcept;
// UTF-16 to UTF-8.
std::string Utf8FromUtf16(std::u16string_view utf16) noexcept;

// The plugin's own texts, written as u"..." literals, in the host's encoding: GbkFromUtf16 by its short name.
inline Text Gbk(std::u16string_view utf16) noexcept { return GbkFromUtf16(utf16); }

// ---------------------------------------------------------------------------------------------------------------------
// Blanks
// ---------------------------------------------------------------------------------------------------------------------

// The code page 936 text without the blanks at both ends: ASCII spaces and full-width spaces (the bytes A1 A1, which
// a Chinese keyboard types). Tabs and line breaks stay. The view points into `gbk`.
std::string_view TrimBlanks(std::string_view gbk) noexcept;

// The length of the blank at the start of `gbk`: 1 for an ASCII space, 2 for a full-width space, else 0.
std::size_t BlankAt(std::string_view gbk) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// TextIn: a text the plugin hands to the kit
// ---------------------------------------------------------------------------------------------------------------------

// Either form of a text the plugin writes: UTF-16 (u"骰子", a std::u16string), converted to code page 936 when the
// TextIn is made, or code page 936 bytes (a Text, a text from an event, a std::string of such bytes), taken as they
// are. A byte string is always read as code page 936: a plain "..." literal holding Chinese characters is UTF-8 in a
// UTF-8 source file, and comes out as garbled text at the host; write such texts as u"..." literals (or convert
// UTF-8 with GbkFromUtf8). Null is the empty text.
//
// A TextIn made from bytes refers to them and must not outlive them; it is meant as a parameter type, alive for the
// call it is passed to. Copyable; not thread-safe for concurrent use of one object.
class TextIn {
 public:
  TextIn() noexcept = default;
  TextIn(const char* gbk) noexcept : view_(gbk != nullptr ? gbk : "") {}                  // NOLINT: implicit by design
  TextIn(std::string_view gbk) noexcept : view_(gbk) {}                                   // NOLINT: implicit by design
  TextIn(const std::string& gbk) noexcept : view_(gbk) {}                                 // NOLINT: implicit by design
  TextIn(const Text& gbk) noexcept : view_(gbk.view()) {}                                 // NOLINT: implicit by design
  TextIn(const char16_t* utf16) noexcept : TextIn(std::u16string_view(utf16 != nullptr ? utf16 : u"")) {}  // NOLINT
  TextIn(std::u16string_view utf16) noexcept;                                             // NOLINT: implicit by design
  TextIn(const std::u16string& utf16) noexcept : TextIn(std::u16string_view(utf16)) {}    // NOLINT: implicit by design

  // The text in code page 936. Not zero-terminated when it was made from a view; Copy() makes a Text of it.
  std::string_view view() const noexcept { return converted_ ? text_.view() : view_; }
  bool empty() const noexcept { return view().empty(); }
  // A new Text holding view().
  Text Copy() const noexcept { return converted_ ? text_ : Text(view_); }
  // True when a UTF-16 text could not be converted for lack of memory; view() is then empty.
  bool failed() const noexcept { return failed_; }

 private:
  std::string_view view_{};
  Text text_{};
  bool converted_ = false;
  bool failed_ = false;
};

}  // namespace xt::kit
