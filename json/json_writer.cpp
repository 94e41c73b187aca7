#include "json/json_writer.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "json/node_internals.h"
#include "platform/codepage936.h"
#include "platform/host_block.h"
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

namespace {

// The second character of the escape of each ASCII character that has one (0: written as it is). "/" is escaped in
// keys only.
struct EscapeTable {
  char16_t second[128];
};

constexpr EscapeTable MakeEscapeTable() {
  EscapeTable t{};
  t.second[u'\\'] = u'\\';
  t.second[u'"'] = u'"';
  t.second[8] = u'b';
  t.second[9] = u't';
  t.second[10] = u'n';
  t.second[13] = u'r';
  t.second[12] = u'f';
  return t;
}

constexpr EscapeTable kEscapes = MakeEscapeTable();

// Writes a tree as UTF-16 (Unit char16_t) or as code page 936 (Unit char: characters beyond ASCII are converted run
// by run; every run ends next to an ASCII character or at a quote, so the bytes are those of converting the whole
// UTF-16 text at once).
template <class Unit>
class Writer {
 public:
  Writer(JsonHeap* heap, bool pretty, bool escape) noexcept : heap_(heap), pretty_(pretty), escape_(escape) {}

  ~Writer() {
    if (chars_ != nullptr) heap_->Free(chars_, capacity_ * sizeof(Unit));
    if (frames_ != nullptr) heap_->Free(frames_, frameCapacity_ * sizeof(Frame));
  }

  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool Start(std::size_t initialChars) noexcept {
    // Room for the characters and the terminator.
    if (initialChars > SIZE_MAX / sizeof(Unit) - 1) return false;
    capacity_ = initialChars + 1;
    chars_ = static_cast<Unit*>(heap_->Alloc(capacity_ * sizeof(Unit)));
    return chars_ != nullptr;
  }

  bool Write(const JsonNode* root) noexcept {
    if (!WriteValue(root, 0)) return false;
    while (frameCount_ > 0) {
      Frame& frame = frames_[frameCount_ - 1];
      int32_t count = frame.count;
      int32_t depth = frame.depth;
      if (frame.next >= count) {
        bool isArray = frame.isArray;
        --frameCount_;
        if (!Reserve(static_cast<std::size_t>(depth) + 4)) return false;
        if (isArray) {
          PutUnchecked(u']');
        } else {
          if (pretty_ && count > 0) PutLineBreak();
          if (pretty_) PutTabs(depth);
          PutUnchecked(u'}');
        }
        continue;
      }
      int32_t index = frame.next++;
      const JsonNode* child;
      if (frame.isArray) {
        child = frame.items[index];
        if (index > 0) {
          if (!Reserve(1)) return false;
          PutUnchecked(u',');
        }
      } else {
        const MemberEntry& entry = frame.entries[index];
        child = entry.node;
        if (!Reserve(static_cast<std::size_t>(depth) + 8)) return false;
        if (index > 0) {
          PutUnchecked(u',');
          if (pretty_) PutLineBreak();
        }
        if (pretty_) PutTabs(depth + 1);
        if (!PutQuoted(detail::KeyView(entry.key), true)) return false;
        PutUnchecked(u':');  // PutQuoted leaves room for one more character
      }
      // `frame` may move when WriteValue pushes: it is not used below.
      if (!WriteValue(child, depth + 1)) return false;
    }
    return true;
  }

  std::size_t length() const noexcept { return length_; }
  Unit* chars() noexcept { return chars_; }
  std::size_t capacity() const noexcept { return capacity_; }
  // Gives up the buffer (its terminator written) to the caller.
  Unit* Release() noexcept {
    chars_[length_] = 0;
    return std::exchange(chars_, nullptr);
  }

 private:
  // A container being written: its children (the tree does not change while it is written), the next one to
  // write, its depth and its kind.
  struct Frame {
    JsonNode* const* items;
    const MemberEntry* entries;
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
    if (grown > SIZE_MAX / sizeof(Unit)) return false;
    auto* bigger = static_cast<Unit*>(heap_->Alloc(grown * sizeof(Unit)));
    if (bigger == nullptr) return false;
    std::memcpy(bigger, chars_, length_ * sizeof(Unit));
    heap_->Free(chars_, capacity_ * sizeof(Unit));
    chars_ = bigger;
    capacity_ = grown;
    return true;
  }

  void PutUnchecked(char16_t c) noexcept { chars_[length_++] = static_cast<Unit>(c); }

  void PutAsciiUnchecked(const char* text, std::size_t n) noexcept {
    Unit* out = chars_ + length_;
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<Unit>(static_cast<unsigned char>(text[k]));
    length_ += n;
  }

  bool PutAscii(std::string_view text) noexcept {
    if (!Reserve(text.size())) return false;
    PutAsciiUnchecked(text.data(), text.size());
    return true;
  }

  void PutLineBreak() noexcept {
    chars_[length_++] = static_cast<Unit>(u'\r');
    chars_[length_++] = static_cast<Unit>(u'\n');
  }

  // Room for them must have been reserved.
  void PutTabs(int32_t count) noexcept {
    for (int32_t k = 0; k < count; ++k) chars_[length_++] = static_cast<Unit>(u'\t');
  }

  // A quoted string or key, escaped when escaping is on; leaves room for one more character after the quote.
  bool PutQuoted(std::u16string_view text, bool isKey) noexcept {
    // Room for the worst case (every character escaped, or two bytes each) once, then the text is written in place.
    if (text.size() > SIZE_MAX / 4 - 8 || !Reserve(text.size() * 2 + 3)) return false;
    Unit* out = chars_ + length_;
    *out++ = static_cast<Unit>(u'"');
    const char16_t* p = text.data();
    std::size_t n = text.size();
    if constexpr (sizeof(Unit) == sizeof(char16_t)) {
      if (!escape_) {
        if (n != 0) std::memcpy(out, p, n * sizeof(char16_t));
        out += n;
      } else {
        for (std::size_t k = 0; k < n; ++k) {
          char16_t c = p[k];
          char16_t second = c < 128 ? kEscapes.second[c] : char16_t{0};
          if (c == u'/' && isKey) second = u'/';
          if (second == 0) {
            *out++ = c;
          } else {
            *out++ = u'\\';
            *out++ = second;
          }
        }
      }
    } else {
      std::size_t k = 0;
      while (k < n) {
        char16_t c = p[k];
        if (c >= 0x80) {
          std::size_t end = k + 1;
          while (end < n && p[end] >= 0x80) ++end;
          out += platform::WideToGbk(p + k, end - k, reinterpret_cast<char*>(out));
          k = end;
          continue;
        }
        char16_t second = escape_ ? kEscapes.second[c] : char16_t{0};
        if (escape_ && c == u'/' && isKey) second = u'/';
        if (second == 0) {
          *out++ = static_cast<Unit>(c);
        } else {
          *out++ = '\\';
          *out++ = static_cast<Unit>(second);
        }
        ++k;
      }
    }
    *out++ = static_cast<Unit>(u'"');
    length_ = static_cast<std::size_t>(out - chars_);
    return true;
  }

  bool PutNumber(const JsonNode* node) noexcept {
    NumberChars chars = NumberText(node);
    std::string_view text = chars.view();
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
        std::memcpy(static_cast<void*>(bigger), frames_, frameCount_ * sizeof(Frame));
        heap_->Free(frames_, frameCapacity_ * sizeof(Frame));
      }
      frames_ = bigger;
      frameCapacity_ = grown;
    }
    Frame frame{nullptr, nullptr, ChildCount(node), 0, depth, TypeOf(*node) == JsonType::Array};
    if (frame.isArray && node->value.items) frame.items = node->value.items->items();
    if (!frame.isArray && node->value.members) frame.entries = node->value.members->entries();
    frames_[frameCount_++] = frame;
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
        return node->value.boolean ? PutAscii("true") : PutAscii("false");
      case JsonType::String:
        return PutQuoted(StringValue(node), false);
      case JsonType::Array:
        if (!Reserve(1)) return false;
        PutUnchecked(u'[');
        return Push(node, depth);
      case JsonType::Object:
        if (!Reserve(3)) return false;
        PutUnchecked(u'{');
        if (pretty_) PutLineBreak();
        return Push(node, depth);
      default:
        return true;  // an unknown type code writes nothing
    }
  }

  JsonHeap* heap_;
  bool pretty_;
  bool escape_;
  Unit* chars_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // in characters, the terminator's place included
  Frame* frames_ = nullptr;
  std::size_t frameCount_ = 0;
  std::size_t frameCapacity_ = 0;
};

}  // namespace

class WriterAccess {
 public:
  static WrittenText Make(JsonHeap* heap, char16_t* chars, std::size_t length, std::size_t capacity, bool failed) {
    WrittenText text;
    text.heap_ = heap;
    text.chars_ = chars;
    text.length_ = length;
    text.capacityChars_ = capacity;
    text.failed_ = failed;
    return text;
  }
};

WrittenText WriteJson(const JsonNode* node, bool pretty, bool escape, int32_t initialCapacity) noexcept {
  if (node == nullptr) return WrittenText();
  JsonHeap* heap = NodeHeap(node);
  Writer<char16_t> writer(heap, pretty, escape);
  std::size_t initial = initialCapacity <= 0 ? 1024 : static_cast<std::size_t>(initialCapacity);
  if (!writer.Start(initial) || !writer.Write(node)) return WriterAccess::Make(heap, nullptr, 0, 0, true);
  std::size_t length = writer.length();
  std::size_t capacity = writer.capacity();
  return WriterAccess::Make(heap, writer.Release(), length, capacity, false);
}

namespace detail {

xt::Text WriteJsonGbk(const JsonNode* node, bool pretty, bool escape, int32_t initialCapacity) noexcept {
  if (node == nullptr) return xt::Text();
  Writer<char> writer(NodeHeap(node), pretty, escape);
  std::size_t initial = initialCapacity <= 0 ? 1024 : static_cast<std::size_t>(initialCapacity);
  if (!writer.Start(initial) || !writer.Write(node) || writer.length() == 0) return xt::Text();
  auto* block = static_cast<char*>(platform::HostBlockAlloc(writer.length() + 1));
  if (block == nullptr) return xt::Text();
  std::memcpy(block, writer.chars(), writer.length());
  return xt::Text::Adopt(block);
}

}  // namespace detail

}  // namespace xt::json
