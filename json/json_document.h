// JsonDocument: a JsonView that owns its tree, with the operations that load text into it and free it.
//
// A new document has no root. Load (a fresh empty Object root, optionally filled by parsing a text) or Parse (the
// existing root refilled) make it ready; Close frees the tree and returns the document to its first state, after
// which it may be loaded again. Operations on a document without a root lock normally and give their not-found
// result. The destructor closes the document.
//
// T forms take code page 936 text (std::string_view, read up to the first zero byte), W forms UTF-16. Parse options:
// kDecodeUnicodeEscapes (1, the default) and kIgnoreStrayText (2). Error codes are those of ParseJson
// (json/json_parser.h); error positions count characters from 0. Thread-safe like every JsonView; not copyable
// (two owners of one tree).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_parser.h"
#include "json/json_view.h"

namespace xt::json {

class JsonDocument : public JsonView {
 public:
  JsonDocument() noexcept = default;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  ~JsonDocument() override;

  // A fresh empty Object root from the module's JsonHeap (the old tree is freed), then, when `text` is given (even
  // empty), the text parsed into it. True when the parse succeeded, or when no text was given; then neither output
  // is written. False with *errorCode -3 when the new root cannot be allocated (the old tree is kept). The outputs
  // may be null.
  virtual bool Load(std::optional<std::string_view> text = std::nullopt, int32_t options = kDecodeUnicodeEscapes,
                    int32_t* errorCode = nullptr, int32_t* errorPosition = nullptr) noexcept;
  // As Load, with UTF-16 text parsed as it is: a given view of size 0 is "no input" (-2).
  virtual bool LoadW(std::optional<std::u16string_view> text = std::nullopt, int32_t options = kDecodeUnicodeEscapes,
                     int32_t* errorCode = nullptr, int32_t* errorPosition = nullptr) noexcept;
  // Frees the tree and clears the lockReady flag, when the document has a root and the flag is set; otherwise does
  // nothing. Calling it twice is harmless.
  virtual void Close() noexcept;
  // Parses into the existing root (made as an empty Object when there is none), which keeps its place and is
  // cleared first. True when the parse succeeded.
  virtual bool ParseW(std::u16string_view text, int32_t options = kDecodeUnicodeEscapes, int32_t* errorCode = nullptr,
                      int32_t* errorPosition = nullptr) noexcept;
  virtual bool Parse(std::string_view text, int32_t options = kDecodeUnicodeEscapes, int32_t* errorCode = nullptr,
                     int32_t* errorPosition = nullptr) noexcept;
};

}  // namespace xt::json
