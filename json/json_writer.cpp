#include "json/json_writer.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/number_text.h"

namespace xt::json {

WrittenText::~WrittenText() {
  if (chars_ != nullptr) heap_->Free(chars_, capacityChars_ * sizeof(char16_t));
}

WrittenText::WrittenText(WrittenText&& other) noexcept
    : heap_(other.heap_),
      chars_(std::exchange(other.chars_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacityChars_(std::exchange(other.capacityChars_, 0)),
      failed_(other.failed_) {}

WrittenText& WrittenText::operator=(WrittenText&& other) noexcept {
  if (this != &other) {
    if (chars_ != nullptr) heap_->Free(chars_, capacityChars_ * sizeof(char16_t));
    heap_ = other.heap_;
    chars_ = std::exchange(other.chars_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacityChars_ = std::exchange(other.capacityChars_, 0);
    failed_ = other.failed_;
  }
  return *this;
}

class Writer {
 public:
  Writer(JsonHeap* heap, bool pretty, bool escape) noexcept : heap_(heap), pretty_(pretty), escape_(escape) {}

  ~Writer() {
    if (chars_ != nullptr) heap_->Free(chars_, capacity_ * sizeof(char16_t));
    if (frames_ != nullptr) heap_->Free(frames_, frameCapacity_ * sizeof(Frame));
  }

  bool Start(std::size_t initialChars) noexcept {
    // Room for the characters and the terminator.
    if (initialChars > SIZE_MAX / sizeof(char16_t) - 1) return false;
    capacity_ = initialChars + 1;
    chars_ = static_cast<char16_t*>(heap_->Alloc(capacity_ * sizeof(char16_t)));
    return chars_ != nullptr;
  }

  bool Write(const JsonNode* root) noexcept {
    if (!WriteValue(root, 0)) return false;
    while (frameCount_ > 0) {
      Frame& frame = frames_[frameCount_ - 1];
      int32_t count = frame.count;
      if (frame.next >= count) {
        int32_t depth = frame.depth;
        --frameCount_;
        if (frame.isArray) {
          if (!Put(u']')) return false;
        } else {
          if (pretty_ && count > 0 && !PutLineBreak()) return false;
          if (pretty_ && depth > 0 && !PutTabs(depth)) return false;
          if (!Put(u'}')) return false;
        }
        continue;
      }
      int32_t index = frame.next++;
      int32_t depth = frame.depth;
      const JsonNode* child = frame.children[index];
      if (frame.isArray) {
        if (index > 0 && !Put(u',')) return false;
      } else {
        if (index > 0) {
          if (!Put(u',')) return false;
          if (pretty_ && !PutLineBreak()) return false;
        }
        if (pretty_ && !PutTabs(depth + 1)) return false;
        if (!Put(u'"') || !PutEscaped(NodeKey(child), true) || !Put(u'"') || !Put(u':')) return false;
      }
      // `frame` may move when WriteValue pushes: it is not used below.
      if (!WriteValue(child, depth + 1)) return false;
    }
    return true;
  }

  WrittenText Finish(bool ok) noexcept {
    WrittenText text;
    text.heap_ = heap_;
    if (!ok) {
      text.failed_ = true;
      return text;
    }
    chars_[length_] = 0;
    text.chars_ = std::exchange(chars_, nullptr);
    text.length_ = length_;
    text.capacityChars_ = capacity_;
    return text;
  }

 private:
  // A container being written: its children (the tree does not change while it is written), the next one to
  // write, its depth and its kind.
  struct Frame {
    JsonNode* const* children;
    int32_t count;
    int32_t next;
    int32_t depth;
    bool isArray;
  };

  // Makes room for `extra` more characters and the terminator: the buffer grows to twice its size plus what is
  // needed, all in size_t with overflow checks.
  bool Reserve(std::size_t extra) noexcept {
    if (extra <= capacity_ - length_ - 1) return true;
    if (extra > SIZE_MAX / 4 - capacity_ || capacity_ > SIZE_MAX / 4) return false;
    std::size_t grown = capacity_ * 2 + extra + 1;
    if (grown > SIZE_MAX / sizeof(char16_t)) return false;
    auto* bigger = static_cast<char16_t*>(heap_->Alloc(grown * sizeof(char16_t)));
    if (bigger == nullptr) return false;
    std::memcpy(bigger, chars_, length_ * sizeof(char16_t));
    heap_->Free(chars_, capacity_ * sizeof(char16_t));
    chars_ = bigger;
    capacity_ = grown;
    return true;
  }

  bool Put(char16_t c) noexcept {
    if (!Reserve(1)) return false;
    chars_[length_++] = c;
    return true;
  }

  bool PutAscii(std::string_view text) noexcept {
    if (!Reserve(text.size())) return false;
    for (char c : text) chars_[length_++] = static_cast<char16_t>(static_cast<unsigned char>(c));
    return true;
  }

  bool PutLineBreak() noexcept {
    if (!Reserve(2)) return false;
    chars_[length_++] = u'\r';
    chars_[length_++] = u'\n';
    return true;
  }

  bool PutTabs(int32_t count) noexcept {
    if (!Reserve(static_cast<std::size_t>(count))) return false;
    for (int32_t k = 0; k < count; ++k) chars_[length_++] = u'\t';
    return true;
  }

  bool PutEscaped(std::u16string_view text, bool isKey) noexcept {
    if (!escape_) {
      if (!Reserve(text.size())) return false;
      if (!text.empty()) std::memcpy(chars_ + length_, text.data(), text.size() * sizeof(char16_t));
      length_ += text.size();
      return true;
    }
    // Room for the worst case (every character escaped) once, then the escapes are written in place.
    if (text.size() > SIZE_MAX / 4 || !Reserve(text.size() * 2)) return false;
    char16_t* out = chars_ + length_;
    for (char16_t c : text) {
      char16_t escaped;
      switch (c) {
        case u'\\': escaped = u'\\'; break;
        case u'"': escaped = u'"'; break;
        case 8: escaped = u'b'; break;
        case 9: escaped = u't'; break;
        case 10: escaped = u'n'; break;
        case 13: escaped = u'r'; break;
        case 12: escaped = u'f'; break;
        case u'/':
          if (isKey) {
            escaped = u'/';
            break;
          }
          [[fallthrough]];
        default:
          *out++ = c;
          continue;
      }
      *out++ = u'\\';
      *out++ = escaped;
    }
    length_ = static_cast<std::size_t>(out - chars_);
    return true;
  }

  bool PutNumber(const JsonNode* node) noexcept {
    std::string_view text = NumberText(node);
    if (TypeOf(*node) == JsonType::Real && !std::isfinite(node->value.real) &&
        (text.empty() || text == "nan" || text == "inf" || text == "-inf")) {
      // A non-finite value without a number of its own to show (SetRealAt(NaN)): JSON has no such number.
      return PutAscii("null");
    }
    if (!text.empty()) return PutAscii(text);
    char generated[platform::kRealTextMax + 8];
    std::size_t length;
    if (TypeOf(*node) == JsonType::Real) {
      length = platform::FormatRealG13(node->value.real, generated);
    } else {
      int64_t value = node->value.integer;
      char digits[24];
      std::size_t n = 0;
      uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      length = 0;
      if (value < 0) generated[length++] = '-';
      while (n > 0) generated[length++] = digits[--n];
    }
    return PutAscii(std::string_view(generated, length));
  }

  bool Push(const JsonNode* node, int32_t depth) noexcept {
    if (frameCount_ == frameCapacity_) {
      std::size_t grown = frameCapacity_ == 0 ? 64 : frameCapacity_ * 2;
      if (grown > SIZE_MAX / sizeof(Frame)) return false;
      auto* bigger = static_cast<Frame*>(heap_->Alloc(grown * sizeof(Frame)));
      if (bigger == nullptr) return false;
      if (frames_ != nullptr) {
        std::memcpy(bigger, frames_, frameCount_ * sizeof(Frame));
        heap_->Free(frames_, frameCapacity_ * sizeof(Frame));
      }
      frames_ = bigger;
      frameCapacity_ = grown;
    }
    bool isArray = TypeOf(*node) == JsonType::Array;
    JsonNode* const* children = nullptr;
    if (isArray && node->value.items) children = node->value.items->items();
    if (!isArray && node->value.members) children = node->value.members->order.items();
    frames_[frameCount_++] = {children, ChildCount(node), 0, depth, isArray};
    return true;
  }

  bool WriteValue(const JsonNode* node, int32_t depth) noexcept {
    switch (TypeOf(*node)) {
      case JsonType::Null:
        return PutAscii("null");
      case JsonType::Real:
      case JsonType::Integer:
        return PutNumber(node);
      case JsonType::Boolean:
        return PutAscii(node->value.boolean ? "true" : "false");
      case JsonType::String:
        return Put(u'"') && PutEscaped(StringValue(node), false) && Put(u'"');
      case JsonType::Array:
        return Put(u'[') && Push(node, depth);
      case JsonType::Object:
        return Put(u'{') && (!pretty_ || PutLineBreak()) && Push(node, depth);
      default:
        return true;  // an unknown type code writes nothing
    }
  }

  JsonHeap* heap_;
  bool pretty_;
  bool escape_;
  char16_t* chars_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // in characters, the terminator's place included
  Frame* frames_ = nullptr;
  std::size_t frameCount_ = 0;
  std::size_t frameCapacity_ = 0;
};

WrittenText WriteJson(const JsonNode* node, bool pretty, bool escape, int32_t initialCapacity) noexcept {
  if (node == nullptr) return WrittenText();
  Writer writer(node->heap, pretty, escape);
  std::size_t initial = initialCapacity <= 0 ? 1024 : static_cast<std::size_t>(initialCapacity);
  if (!writer.Start(initial)) return writer.Finish(false);
  bool ok = writer.Write(node);
  return writer.Finish(ok);
}

}  // namespace xt::json
