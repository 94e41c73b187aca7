#include "json/json_writer.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "json/node_internals.h"
#include "json/scalar_values.h"
#include "platform/codepage936.h"
#include "platform/host_block.h"
#include "platform/number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xt::json {

WrittenText::~WrittenText() {
  if (chars_ != nullptr) heap_->GiveOutputBlock(chars_, capacityChars_ * sizeof(char16_t));
}

WrittenText::WrittenText(WrittenText&& other) noexcept
    : heap_(other.heap_),
      chars_(std::exchange(other.chars_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacityChars_(std::exchange(other.capacityChars_, 0)),
      failed_(other.failed_) {}

WrittenText& WrittenText::operator=(WrittenText&& other) noexcept {
  if (this != &other) {
    if (chars_ != nullptr) heap_->GiveOutputBlock(chars_, capacityChars_ * sizeof(char16_t));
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

// For each ASCII character, whether a String's (bit 0) or a key's (bit 1) copy stops at it: the escaped characters
// and the controls, which are written raw but looked at on their own.
struct StopTable {
  uint8_t stops[128];
};

constexpr StopTable MakeStopTable() {
  StopTable t{};
  for (int c = 0; c < 0x20; ++c) t.stops[c] = 3;
  t.stops[u'"'] = 3;
  t.stops[u'\\'] = 3;
  t.stops[u'/'] = 2;
  return t;
}

constexpr StopTable kStops = MakeStopTable();

// The units a step may store past what it writes: texts and numbers are copied in whole vectors of eight or sixteen
// units, and the room for them is always reserved.
constexpr std::size_t kSlack = 32;

// Writes a tree as UTF-16 (Unit char16_t) or as code page 936 (Unit char: characters beyond ASCII are converted run
// by run; every run ends next to an ASCII character or at a quote, so the bytes are those of converting the whole
// UTF-16 text at once). The output goes into a block of the heap's that an earlier writer may have left (so that it
// is neither zero-filled nor faulted in afresh), grown by doubling.
template <class Unit>
class Writer {
 public:
  Writer(JsonHeap* heap, bool pretty, bool escape) noexcept : heap_(heap), pretty_(pretty), escape_(escape) {}

  ~Writer() {
    if (begin_ != nullptr) heap_->GiveOutputBlock(begin_, capacityBytes_);
    if (frames_ != nullptr) heap_->Free(frames_, frameCapacity_ * sizeof(Frame));
  }

  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool Start(std::size_t initialChars) noexcept {
    // Room for the characters, the terminator and the slack.
    if (initialChars > SIZE_MAX / sizeof(Unit) - kSlack - 1) return false;
    void* block = heap_->TakeOutputBlock((initialChars + kSlack + 1) * sizeof(Unit), &capacityBytes_);
    if (block == nullptr) return false;
    begin_ = out_ = static_cast<Unit*>(block);
    end_ = begin_ + capacityBytes_ / sizeof(Unit) - kSlack - 1;
    return true;
  }

  bool Write(const JsonNode* root) noexcept {
    if (!WriteValue(root, 0)) return false;
    while (frameCount_ > 0) {
      // The innermost container's children in a loop of its own, scalars written on the spot; a child container
      // is opened (pushed) and written first.
      Frame* frame = &frames_[frameCount_ - 1];
      int32_t count = frame->count;
      int32_t depth = frame->depth;
      bool opened = false;
      if (frame->isArray) {
        JsonNode* const* items = frame->items;
        for (int32_t index = frame->next; index < count && !opened; ++index) {
          const JsonNode* child = items[index];
          if (index > 0) {
            if (!Reserve(1)) return false;
            *out_++ = static_cast<Unit>(u',');
          }
          frame->next = index + 1;
          if (IsContainer(child)) {
            if (!Open(child, depth + 1)) return false;
            opened = true;
          } else if (!WriteScalar(child)) {
            return false;
          }
        }
      } else {
        const MemberEntry* entries = frame->entries;
        for (int32_t index = frame->next; index < count && !opened; ++index) {
          const MemberEntry& entry = entries[index];
          if (!Reserve(static_cast<std::size_t>(depth) + 8)) return false;
          if (index > 0) {
            *out_++ = static_cast<Unit>(u',');
            if (pretty_) PutLineBreak();
          }
          if (pretty_) PutTabs(depth + 1);
          if (!PutQuoted(detail::KeyView(entry.key), true)) return false;
          *out_++ = static_cast<Unit>(u':');  // PutQuoted leaves room for one more character
          frame->next = index + 1;
          if (IsContainer(entry.node)) {
            if (!Open(entry.node, depth + 1)) return false;
            opened = true;
          } else if (!WriteScalar(entry.node)) {
            return false;
          }
        }
      }
      if (opened) continue;  // `frame` may have moved with the push: the loop takes the new top
      frame = &frames_[frameCount_ - 1];
      bool isArray = frame->isArray;
      --frameCount_;
      if (!Reserve(static_cast<std::size_t>(depth) + 4)) return false;
      if (isArray) {
        *out_++ = static_cast<Unit>(u']');
      } else {
        if (pretty_ && count > 0) PutLineBreak();
        if (pretty_) PutTabs(depth);
        *out_++ = static_cast<Unit>(u'}');
      }
    }
    return true;
  }

  std::size_t length() const noexcept { return static_cast<std::size_t>(out_ - begin_); }
  Unit* chars() noexcept { return begin_; }
  std::size_t capacityBytes() const noexcept { return capacityBytes_; }
  // Gives up the buffer (its terminator written) to the caller, who gives it back to the heap.
  Unit* Release() noexcept {
    *out_ = 0;
    return std::exchange(begin_, nullptr);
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

  // Makes room for `extra` more characters (beyond them the slack and the terminator stay free).
  bool Reserve(std::size_t extra) noexcept {
    if (extra <= static_cast<std::size_t>(end_ - out_)) return true;
    return Grow(extra);
  }

  bool Grow(std::size_t extra) noexcept {
    std::size_t used = length();
    std::size_t capacity = capacityBytes_ / sizeof(Unit);
    if (extra > SIZE_MAX / 4 / sizeof(Unit) - capacity || capacity > SIZE_MAX / 4 / sizeof(Unit)) return false;
    std::size_t grown = capacity * 2 + extra + kSlack + 1;
    std::size_t grownBytes = 0;
    auto* bigger = static_cast<Unit*>(heap_->TakeOutputBlock(grown * sizeof(Unit), &grownBytes));
    if (bigger == nullptr) return false;
    std::memcpy(bigger, begin_, used * sizeof(Unit));
    heap_->GiveOutputBlock(begin_, capacityBytes_);
    begin_ = bigger;
    out_ = bigger + used;
    capacityBytes_ = grownBytes;
    end_ = begin_ + grownBytes / sizeof(Unit) - kSlack - 1;
    return true;
  }

  void PutAsciiUnchecked(const char* text, std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) out_[k] = static_cast<Unit>(static_cast<unsigned char>(text[k]));
    out_ += n;
  }

  bool PutAscii(std::string_view text) noexcept {
    if (!Reserve(text.size())) return false;
    PutAsciiUnchecked(text.data(), text.size());
    return true;
  }

  void PutLineBreak() noexcept {
    *out_++ = static_cast<Unit>(u'\r');
    *out_++ = static_cast<Unit>(u'\n');
  }

  // Room for them must have been reserved.
  void PutTabs(int32_t count) noexcept {
    for (int32_t k = 0; k < count; ++k) *out_++ = static_cast<Unit>(u'\t');
  }

  // The character at p[k] that stopped the bulk copy: an escape, a control character written raw, or (code page
  // 936 output) the start of a run of characters beyond ASCII. Returns the position after what it wrote.
  std::size_t PutSpecial(const char16_t* p, std::size_t k, std::size_t n, bool isKey) noexcept {
    char16_t c = p[k];
    if constexpr (sizeof(Unit) == 1) {
      if (c >= 0x80) {
        std::size_t end = k + 1;
        while (end < n && p[end] >= 0x80) ++end;
        out_ += platform::WideToGbk(p + k, end - k, reinterpret_cast<char*>(out_));
        return end;
      }
    }
    char16_t second = c < 128 ? kEscapes.second[c] : char16_t{0};
    if (c == u'/' && isKey) second = u'/';
    if (second == 0) {
      *out_++ = static_cast<Unit>(c);
    } else {
      out_[0] = static_cast<Unit>(u'\\');
      out_[1] = static_cast<Unit>(second);
      out_ += 2;
    }
    return k + 1;
  }

  // A quoted string or key, escaped when escaping is on; leaves room for one more character after the quote.
  bool PutQuoted(std::u16string_view text, bool isKey) noexcept {
    // Room for the worst case (every character escaped, or two bytes each) once, then the text is written in place.
    if (text.size() > SIZE_MAX / 4 - 8 || !Reserve(text.size() * 2 + 3)) return false;
    *out_++ = static_cast<Unit>(u'"');
    const char16_t* p = text.data();
    std::size_t n = text.size();
    if (!escape_) {
      if constexpr (sizeof(Unit) == sizeof(char16_t)) {
        if (n != 0) std::memcpy(out_, p, n * sizeof(char16_t));
        out_ += n;
      } else {
        for (std::size_t k = 0; k < n;) {
          if (p[k] >= 0x80) {
            k = PutSpecial(p, k, n, false);
          } else {
            *out_++ = static_cast<Unit>(p[k++]);
          }
        }
      }
    } else if constexpr (sizeof(Unit) == sizeof(char16_t)) {
      PutEscapedUtf16(p, n, isKey);
    } else {
      PutEscapedGbk(p, n, isKey);
    }
    *out_++ = static_cast<Unit>(u'"');
    return true;
  }

  // The stops of a bulk copy among eight units: the characters that are escaped, and the controls (written raw, but
  // looked at on their own).
#if defined(__SSE2__)
  static unsigned StopMask(__m128i units, bool isKey) noexcept {
    __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x1F)), _mm_setzero_si128());
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'"')),
                                             _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\'))),
                                _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(isKey ? u'/' : u'"')), control));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
#endif

  static bool StopsAt(char16_t c, bool isKey) noexcept {
    return c < 0x80 && (kStops.stops[c] & (isKey ? 2u : 1u)) != 0;
  }

  // UTF-16 output: eight units at a time, stored at once (the slack has room for them), then as many of them kept
  // as come before the first stop.
  void PutEscapedUtf16(const char16_t* p, std::size_t n, bool isKey) noexcept {
    std::size_t k = 0;
#if defined(__SSE2__)
    while (n - k >= 8) {
      __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out_), units);
      unsigned mask = StopMask(units, isKey);
      if (mask == 0) {
        k += 8;
        out_ += 8;
        continue;
      }
      std::size_t clean = static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
      k += clean;
      out_ += clean;
      k = PutSpecial(p, k, n, isKey);
    }
    // Four units at a time (most keys are shorter than eight): the lanes past them load as zero, and their stops
    // are not looked at.
    while (n - k >= 4) {
      __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), units);
      unsigned mask = StopMask(units, isKey) & 0xFFu;
      if (mask == 0) {
        k += 4;
        out_ += 4;
        continue;
      }
      std::size_t clean = static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
      k += clean;
      out_ += clean;
      k = PutSpecial(p, k, n, isKey);
    }
#endif
    for (; k < n;) {
      if (StopsAt(p[k], isKey)) {
        k = PutSpecial(p, k, n, isKey);
      } else {
        *out_++ = static_cast<Unit>(p[k++]);
      }
    }
  }

  // Code page 936 output: the span up to the next stop is narrowed eight units at a time while it is ASCII; a span
  // that holds other characters is converted by the codec at once (it ends next to an ASCII character or at the
  // text's end, so its bytes are those of converting the whole text).
  void PutEscapedGbk(const char16_t* p, std::size_t n, bool isKey) noexcept {
    std::size_t k = 0;
    while (k < n) {
      std::size_t start = k;
      Unit* spanOut = out_;
      bool beyondAscii = false;
#if defined(__SSE2__)
      bool stopped = false;
      while (n - k >= 8) {
        __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), _mm_packus_epi16(units, units));
        __m128i ascii = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x7F)), _mm_setzero_si128());
        unsigned wide = static_cast<unsigned>(_mm_movemask_epi8(ascii)) ^ 0xFFFFu;
        unsigned mask = StopMask(units, isKey);
        if (mask == 0) {
          beyondAscii |= wide != 0;
          k += 8;
          out_ += 8;
          continue;
        }
        unsigned before = mask & (0u - mask);  // the lowest stop's bit: the lanes below it are the span's
        beyondAscii |= (wide & (before - 1)) != 0;
        std::size_t clean = static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
        k += clean;
        out_ += clean;
        stopped = true;
        break;
      }
      if (!stopped) {
        for (; k < n && !StopsAt(p[k], isKey); ++k) {
          beyondAscii |= p[k] >= 0x80;
          *out_++ = static_cast<Unit>(p[k]);
        }
      }
#else
      for (; k < n && !StopsAt(p[k], isKey); ++k) {
        beyondAscii |= p[k] >= 0x80;
        *out_++ = static_cast<Unit>(p[k]);
      }
#endif
      if (beyondAscii) {
        out_ = spanOut + platform::WideToGbk(p + start, k - start, reinterpret_cast<char*>(spanOut));
      }
      if (k < n) k = PutSpecial(p, k, n, isKey);
    }
  }

  bool PutNumber(const JsonNode* node) noexcept {
    uint8_t tag = node->tag;
    // A Real read from its text has that text to show, whatever its double.
    bool finite = TypeOf(*node) != JsonType::Real || (tag & detail::kRealFromText) != 0 || std::isfinite(node->value.real);
    if (finite && (tag & detail::kPackedNumber) != 0 && (tag & detail::kLongNumber) == 0) {
      // Packed text (most reals): unpacked sixteen characters at a time into the output, as in NumberText.
      std::size_t n = node->textLength;
      if (!Reserve(n)) return false;
      PutPacked(node, n);
      return true;
    }
    if (finite && (tag & (detail::kPackedNumber | detail::kLongNumber)) == 0 && node->textLength != 0) {
      // A short text inside the node (most integers): its ten bytes copied at once.
      std::size_t n = node->textLength;
      if (!Reserve(n)) return false;
#if defined(__SSE2__)
      __m128i bytes = detail::LoadNodeText(node);  // what follows the n characters is overwritten or past the end
      if constexpr (sizeof(Unit) == sizeof(char16_t)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out_), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out_ + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out_), bytes);
      }
      out_ += n;
#else
      PutAsciiUnchecked(reinterpret_cast<const char*>(node->text), n);
#endif
      return true;
    }
    NumberChars chars = NumberText(node);
    std::string_view text = chars.view();
    if (!finite && (text.empty() || text == "nan" || text == "inf" || text == "-inf")) {
      // A non-finite value without a number of its own to show (SetRealAt(NaN)): JSON has no such number.
      return PutAscii("null");
    }
    if (!text.empty()) return PutAscii(text);
    char generated[platform::kRealTextMax + 8];
    std::size_t length;
    if (TypeOf(*node) == JsonType::Real) {
      length = platform::FormatRealG13(node->value.real, generated);
    } else {
      length = detail::FormatInteger(node->value.integer, generated);
    }
    return PutAscii(std::string_view(generated, length));
  }

  // The `n` characters of a packed number text (room reserved). Codes 0 to 9 are digits; "+", "-" and "." have
  // their characters' low four bits; 10 is "E" and 12 "e".
  void PutPacked(const JsonNode* node, std::size_t n) noexcept {
    detail::UnpackNumberText(node, n, out_);
    out_ += n;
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
    Frame frame{nullptr, nullptr, 0, 0, depth, TypeOf(*node) == JsonType::Array};
    if (frame.isArray && node->value.items != nullptr) {
      frame.items = node->value.items->items();
      frame.count = node->value.items->count;
    }
    if (!frame.isArray && node->value.members != nullptr) {
      frame.entries = node->value.members->entries();
      frame.count = node->value.members->count;
    }
    frames_[frameCount_++] = frame;
    return true;
  }

  static bool IsContainer(const JsonNode* node) noexcept {
    JsonType type = TypeOf(*node);
    return type == JsonType::Array || type == JsonType::Object;
  }

  // "[" or "{", and the container becomes the innermost being written.
  bool Open(const JsonNode* node, int32_t depth) noexcept {
    if (!Reserve(3)) return false;
    if (TypeOf(*node) == JsonType::Array) {
      *out_++ = static_cast<Unit>(u'[');
    } else {
      *out_++ = static_cast<Unit>(u'{');
      if (pretty_) PutLineBreak();
    }
    return Push(node, depth);
  }

  bool WriteScalar(const JsonNode* node) noexcept {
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
      default:
        return true;  // an unknown type code writes nothing
    }
  }

  bool WriteValue(const JsonNode* node, int32_t depth) noexcept {
    return IsContainer(node) ? Open(node, depth) : WriteScalar(node);
  }

  JsonHeap* heap_;
  bool pretty_;
  bool escape_;
  Unit* begin_ = nullptr;
  Unit* out_ = nullptr;
  Unit* end_ = nullptr;  // the last place a step may start at: the slack and the terminator follow
  std::size_t capacityBytes_ = 0;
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
  std::size_t capacity = writer.capacityBytes() / sizeof(char16_t);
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
