// Conversions at the JSON library's boundary: code page 936 arguments to UTF-16, UTF-16 results to Text.
// Internal to json/. Pure functions and stack objects; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/wide_text.h"
#include "platform/text.h"

namespace xt::json::detail {

// A text argument in UTF-16: a T-form argument (code page 936, read up to its first zero byte) converted, on the
// stack when short; a W-form argument read up to its first zero character, not copied. ok() is false only when a
// long conversion cannot be allocated; callers then fail the operation rather than act on an empty path.
class WideArgument {
 public:
  explicit WideArgument(std::string_view gbk) noexcept;
  explicit WideArgument(std::u16string_view wide) noexcept;
  // A W argument that is only ever used as a path: not scanned here.
  struct PathOnly {};
  WideArgument(std::u16string_view wide, PathOnly) noexcept : path_(wide), parseInput_(wide) {}
  ~WideArgument() {
    if (block_ != nullptr) FreeBlock();
  }
  WideArgument(const WideArgument&) = delete;
  WideArgument& operator=(const WideArgument&) = delete;

  bool ok() const noexcept { return ok_; }
  // The text up to its first zero character.
  std::u16string_view view() const noexcept { return view_; }
  // The argument as a path: a W path as the caller gave it (the path functions read it up to its first zero
  // themselves, in the same pass that hashes a plain key), a T path converted.
  std::u16string_view path() const noexcept { return path_; }
  // The argument as parser input: a converted T text carries its terminator (so an empty Text is an empty JSON
  // text, not "no input"); a W text is passed as the caller gave it.
  std::u16string_view ParseInput() const noexcept { return parseInput_; }

  static constexpr std::size_t kInlineChars = 256;

 private:
  void FreeBlock() noexcept;

  char16_t inline_[kInlineChars + 1];
  char16_t* block_ = nullptr;
  std::u16string_view view_;
  std::u16string_view path_;
  std::u16string_view parseInput_;
  bool ok_ = true;
};

// UTF-16 to a code page 936 Text (characters the code page lacks become "?"); the empty Text on failure.
xt::Text GbkText(std::u16string_view wide) noexcept;
// An ASCII text widened into a WideText.
WideText WideFromAscii(std::string_view ascii) noexcept;

}  // namespace xt::json::detail
