// JsonPath: the dotted path language (data.list[2].name) and the two ways of following a path from a node.
//
// A path is a run of steps: a key step is a run of characters ended by ".", "[" or the end; an index step is "[",
// optional text, "]". Empty key runs (leading, trailing or doubled dots) are no step. A backslash makes a following
// ".", "[", "]" or backslash literal and is dropped; before any other character it is an ordinary character. Empty
// brackets stand for the index -1 (the next position to append at when creating). Index text is read as StrToIntW
// reads it.
//
// Paths are UTF-16 and read up to their first zero character. Splitting never changes the caller's text and, for a
// path without backslashes, allocates nothing. Not thread-safe: callers hold the document's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_node.h"
#include "json/node_internals.h"

namespace xt::json {

// ---------------------------------------------------------------------------------------------------------------------
// Splitting
// ---------------------------------------------------------------------------------------------------------------------
struct PathSegment {
  static constexpr int32_t kKey = 1;
  static constexpr int32_t kIndex = 2;
  int32_t kind = 0;            // kKey or kIndex
  std::u16string_view key;     // a key step's key, never empty; valid while the splitter lives
  int32_t index = 0;           // an index step's index (-1 for empty brackets)
};

// Yields the steps of a path one at a time.
class PathSplitter {
 public:
  // `heap` serves the copy that a path with backslashes needs; a null heap makes such a path fail (ok() false).
  PathSplitter(std::u16string_view path, JsonHeap* heap) noexcept;
  ~PathSplitter();
  PathSplitter(const PathSplitter&) = delete;
  PathSplitter& operator=(const PathSplitter&) = delete;

  // False when the copy could not be allocated; Next then yields nothing.
  bool ok() const noexcept { return ok_; }
  // The next step; false after the last one.
  bool Next(PathSegment* segment) noexcept;
  // Starts again from the first step.
  void Rewind() noexcept;

 private:
  bool IsLiteral(std::size_t j) const noexcept { return literal_ != nullptr && literal_[j] != 0; }
  int32_t ReadIndex(std::size_t from, std::size_t to) noexcept;

  JsonHeap* heap_;
  const char16_t* text_ = nullptr;  // the path, or the copy without escaping backslashes
  std::size_t length_ = 0;
  unsigned char* literal_ = nullptr;  // per character of the copy: 1 when escaped (no separator)
  void* copyBlock_ = nullptr;
  std::size_t copyBytes_ = 0;
  bool ok_ = true;
  std::size_t j_ = 0;
  std::size_t start_ = 0;
  std::size_t bracketStart_ = 0;
  bool bracketSeen_ = false;
};

// The path up to its first zero character.
std::u16string_view PathUpToZero(std::u16string_view path) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------------------------------------------------
// Follows the path without changing anything: a key step moves to the member of that key (Objects only), an index
// step to an Array's item or an Object's member at that position. The start itself for a path without steps; null
// for an absent start or a step that finds nothing.
JsonNode* FindNode(JsonNode* start, std::u16string_view path) noexcept;

// Follows the path and creates what is missing: a key step makes a node that is no Object into an empty Object
// (freeing its content) and creates a Null member when the key is missing; an index step makes a node that is no
// Array into an empty Array, reads -1 as the item count, and pads with Null items up to the index. Null when the
// start is absent, when an allocation fails (the steps before stay done), or when an index would pad an Array with
// more than kMaxPadding items (refused before anything is created).
JsonNode* FindOrCreateNode(JsonNode* start, std::u16string_view path) noexcept;

// True when the path has at least one step and every step is found from `start` (an empty path gives false).
bool PathExists(JsonNode* start, std::u16string_view path) noexcept;

// A path read once, before any tree is touched (so that callers can do it outside their lock): whether it is one
// plain key, and that key's length and hash. Find is FindNode for the path. The path's characters must outlive
// the object.
class PreparedPath {
 public:
  explicit PreparedPath(std::u16string_view path) noexcept;
  JsonNode* Find(JsonNode* start) const noexcept {
    if (!plain_) return FindNode(start, path_);
    if (start == nullptr) return nullptr;
    if (length_ == 0) return start;
    return detail::FindMemberHashed(start, path_.substr(0, length_), hash_);
  }

 private:
  std::u16string_view path_;
  std::size_t length_ = 0;
  uint32_t hash_ = 0;
  bool plain_ = false;
};

}  // namespace xt::json
