// WriteJson: a node and its subtree as JSON text (UTF-16).
//
// Compact by default; `pretty` breaks lines (CR LF) and indents with tabs inside Objects only, never inside Arrays.
// With `escape` on, strings and keys get backslash escapes for \ " and the controls 8, 9, 10, 12, 13 (keys also
// escape "/"); nothing else is escaped. Numbers are written from their stored text, so a parsed or set number comes
// back character for character; a non-finite Real set without text (NaN, infinities) is written as null.
//
// Not thread-safe: the caller holds the lock of the document the node belongs to. Never recurses on the depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_node.h"
#include "platform/text.h"

namespace xt::json {

// The written text, in a buffer of the node's heap that this object owns and frees.
class WrittenText {
 public:
  WrittenText() noexcept = default;
  ~WrittenText();
  WrittenText(const WrittenText&) = delete;
  WrittenText& operator=(const WrittenText&) = delete;
  WrittenText(WrittenText&& other) noexcept;
  WrittenText& operator=(WrittenText&& other) noexcept;

  std::u16string_view view() const noexcept { return {chars_ ? chars_ : u"", length_}; }
  // True when writing failed for lack of memory (the text is then empty).
  bool failed() const noexcept { return failed_; }

 private:
  friend class WriterAccess;
  JsonHeap* heap_ = nullptr;
  char16_t* chars_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacityChars_ = 0;
  bool failed_ = false;
};

// Writes the node; an absent node gives the empty text. initialCapacity ≤ 0 means 1024 characters. A buffer that
// cannot be created or grown gives the empty text with failed() set, never a partial text.
WrittenText WriteJson(const JsonNode* node, bool pretty, bool escape, int32_t initialCapacity) noexcept;

namespace detail {
// The same text converted to code page 936 (as a Text, for ToText), written in one pass: the bytes are those of
// converting WriteJson's output. The empty Text for an absent node and when memory runs out.
xt::Text WriteJsonGbk(const JsonNode* node, bool pretty, bool escape, int32_t initialCapacity) noexcept;
}  // namespace detail

}  // namespace xt::json
