#include "json/json_parser.h"

#include <cstring>

#include "json/container_storage.h"
#include "json/decimal_number.h"
#include "json/node_internals.h"
#include "json/scalar_values.h"
#include "json/text_scan.h"
#include "platform/number_text.h"
#include "platform/wide_text.h"

namespace xt::json {

namespace {

using detail::SetParent;

constexpr int32_t kExpectKey = 1;
constexpr int32_t kExpectValue = 2;
constexpr int32_t kAfterChild = 3;

// The stacks start small and double; depth and width are limited only by memory.
constexpr std::size_t kInitialFrames = 64;
constexpr std::size_t kInitialPending = 256;
// Texts of at least this many units are parsed into an arena; shorter ones into blocks of the pools, which a small
// tree fills better than an arena's chunk.
constexpr std::size_t kArenaLeast = 256;

inline bool IsBlank(char16_t c) noexcept { return detail::IsBlankUnit(c); }
inline bool IsQuote(char16_t c) noexcept { return c == u'"' || c == u'\''; }
inline bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

int HexDigit(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// One hexadecimal pair of a \u escape, read as StrToIntExW reads "0x" followed by the pair: the leading hex digits,
// 0 when there are none (a failed reading leaves the value at its start, 0).
int32_t HexPair(char16_t a, char16_t b) noexcept {
  if (a < 0x80 && b < 0x80) {
    int high = HexDigit(a);
    if (high < 0) return 0;
    int low = HexDigit(b);
    return low < 0 ? high : high * 16 + low;
  }
  char16_t text[5] = {u'0', u'x', a, b, 0};
  int32_t value = 0;
  platform::StrToIntExW(text, platform::kStifSupportHex, &value);
  return value;
}

// The number check: Real, Integer, or no number at all.
enum class NumberKind { None, Integer, Real };

NumberKind ClassifyNumber(const char16_t* token, std::size_t m) noexcept {
  if (m == 0) return NumberKind::None;
  int dots = 0;
  int exponents = 0;
  int signs = 0;
  for (std::size_t k = 0; k < m; ++k) {
    char16_t c = token[k];
    if (c <= 32) continue;
    if (k == 0) {
      if (c == u'.') ++dots;
      else if (c != u'+' && c != u'-' && !IsDigit(c)) return NumberKind::None;
      continue;
    }
    if (IsDigit(c)) continue;
    if (c == u'.') {
      if (++dots > 1) return NumberKind::None;
    } else if (c == u'e' || c == u'E') {
      if (++exponents > 1) return NumberKind::None;
    } else if (c == u'+' || c == u'-') {
      if (++signs > 1) return NumberKind::None;
    } else {
      return NumberKind::None;
    }
  }
  return (dots || exponents || signs) ? NumberKind::Real : NumberKind::Integer;
}

bool TokenIs(const char16_t* token, std::size_t m, const char* word) noexcept {
  std::size_t k = 0;
  for (; word[k] != 0; ++k) {
    if (k == m || token[k] != static_cast<char16_t>(word[k])) return false;
  }
  return k == m;
}

// ---------------------------------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------------------------------


// Copies n units to a place at or before their own (the runs between escapes as a text is decoded): a run of up to
// eight units as two overlapping words, each read before either is written.
inline void MoveUnitsDown(char16_t* to, const char16_t* from, std::size_t n) noexcept {
  if (to == from) return;
  if (n >= 4 && n <= 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, from, sizeof a);
    std::memcpy(&b, from + n - 4, sizeof b);
    std::memcpy(to, &a, sizeof a);
    std::memcpy(to + n - 4, &b, sizeof b);
  } else if (n < 4) {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  } else {
    std::memmove(to, from, n * sizeof(char16_t));
  }
}

// UnescapeText from `from` into `to` (the same text, or a buffer of length + 1 units). The runs between escapes are
// found and moved whole.
std::size_t Unescape(const char16_t* from, char16_t* to, std::size_t length, bool decodeUnicode) noexcept {
  std::size_t r = 0;
  std::size_t w = 0;
  while (r < length) {
    std::size_t next = detail::FindBackslash(from, r, length);
    MoveUnitsDown(to + w, from + r, next - r);
    w += next - r;
    r = next;
    if (r == length) break;
    char16_t e = r + 1 < length ? from[r + 1] : char16_t{0};
    switch (e) {
      case u'\\':
      case u'/':
      case u'"':
        to[w++] = e;
        r += 2;
        break;
      case u'b':
        to[w++] = 8;
        r += 2;
        break;
      case u't':
        to[w++] = 9;
        r += 2;
        break;
      case u'r':
        to[w++] = 13;
        r += 2;
        break;
      case u'f':
        to[w++] = 12;
        r += 2;
        break;
      case u'n':
        // A Windows line break, unless the escape stands first (with no other character before the text) or follows
        // a CR.
        if (w > 0 && to[w - 1] != 13) to[w++] = 13;
        to[w++] = 10;
        r += 2;
        break;
      case u'u':
        if (decodeUnicode && r + 5 < length) {
          int32_t high = HexPair(from[r + 2], from[r + 3]);
          int32_t low = HexPair(from[r + 4], from[r + 5]);
          r += 6;
          if (high != 0 || low != 0) {
            to[w++] = static_cast<char16_t>(static_cast<uint32_t>(high) * 256u + static_cast<uint32_t>(low));
          }
          break;
        }
        [[fallthrough]];
      default:
        // Left as it stands; the character after the backslash is looked at on its own.
        to[w++] = from[r++];
        break;
    }
  }
  to[w] = 0;
  return w;
}

class Parser {
 public:
  // `text` runs to its first zero unit, which may lie anywhere in the `size` units given: the fast path stops at any
  // zero unit, and the exact length is found only when the general scan needs it.
  Parser(JsonNode* target, const char16_t* text, std::size_t size, int32_t options,
         detail::ParseMethod method) noexcept
      : target_(target), pool_(NodeHeap(target)), blocks_(NodeHeap(target)), text_(text), n_(size), options_(options),
        fast_(method.fastPath), memory_(method.memory) {}

  ~Parser() {
    if (frames_ != nullptr) pool_.Free(frames_, frameCapacity_ * sizeof(Frame));
    if (pending_ != nullptr) pool_.Free(pending_, pendingCapacity_ * sizeof(MemberEntry));
    if (scratch_ != nullptr) pool_.Free(scratch_, scratchChars_ * sizeof(char16_t));
  }

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  int32_t Run(int32_t* errorPosition) noexcept {
    frameCapacity_ = kInitialFrames;
    frames_ = static_cast<Frame*>(pool_.Alloc(frameCapacity_ * sizeof(Frame)));
    if (frames_ == nullptr) return kParseNoMemory;
    bool arena = memory_ == detail::ParseMethod::Memory::Arena ||
                 (memory_ == detail::ParseMethod::Memory::ByLength && n_ >= kArenaLeast);
    if (arena) {
      // A text of this length makes a tree worth an arena of its own: its blocks are handed out by moving a
      // pointer, and freeing the tree gives them back whole.
      arena_ = Arena::Create(NodeHeap(target_), n_ * sizeof(char16_t) * 2);
      if (arena_ == nullptr) return kParseNoMemory;
      blocks_.AllocateFrom(arena_);
    }
    detail::NoteEdit(target_);
    detail::ClearContent(target_, pool_);

    int32_t result = Loop();
    if (result == kParseOk && frameCount_ != 0) result = kParseUnclosed;  // i_ is n + 1 here
    if (result != kParseOk) {
      // Nothing built survives: the children not yet placed, then what the target holds.
      for (std::size_t k = 0; k < pendingCount_; ++k) {
        detail::FreeKey(blocks_, pending_[k].key);
        detail::FreeTree(pending_[k].node, blocks_);
      }
      pendingCount_ = 0;
      detail::ClearContent(target_, pool_);
      *errorPosition = i_ > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(i_);
    }
    if (arena_ != nullptr) {
      // The target owns the arena when the tree it holds was built from it (a root container); a failed parse, a
      // bare scalar or a text of blanks leaves nothing in it.
      bool holdsTree = result == kParseOk &&
                       ((NodeType(target_) == JsonType::Object && target_->value.members != nullptr) ||
                        (NodeType(target_) == JsonType::Array && target_->value.items != nullptr));
      if (holdsTree) {
        arena_->Finish();
        detail::SetOwnedArena(target_, arena_);
      } else {
        arena_->Release();
      }
      arena_ = nullptr;
    }
    return result;
  }

 private:
  // An open container: its node, its state, and where its children begin on the pending stack (they are placed
  // into storage of exactly their number when it closes).
  struct Frame {
    JsonNode* node;
    std::size_t pendingStart;
    int32_t state;
    bool isObject;
    decltype(JsonNode::parentLink) link;  // what a child's parent link holds: the node's reference
  };

  int32_t Loop() noexcept {
    for (i_ = 0;; ++i_) {
      // Blanks between tokens (indentation) are most of some texts: skipped eight at a time.
      i_ = detail::SkipBlankUnits(text_, i_, n_);
      if (i_ >= n_ || text_[i_] == 0) {
        // No step goes past a zero unit, so the first one met here is where the text ends.
        if (i_ < n_) n_ = i_;
        lengthKnown_ = true;
        i_ = n_ + 1;  // past the terminator
        return kParseOk;
      }
      char16_t c = text_[i_];
      int32_t result;
      if (c == u'{') result = Open(true);
      else if (c == u'[') result = Open(false);
      else if (frameCount_ == 0) result = ScanRoot();
      else if (Top().isObject) result = fast_ ? ObjectStep() : ScanInObject();
      else result = fast_ ? ArrayStep() : ScanInArray();
      if (result != kParseOk) return result;
      if (scalarDone_) {
        i_ = 0;
        return kParseOk;  // a bare scalar text, read whole, is the result
      }
    }
  }

  Frame& Top() noexcept { return frames_[frameCount_ - 1]; }

  // The general scan works on the text's exact length: found once, from the current position (no unit before it is
  // zero: the steps so far stopped at any).
  void EnsureLength() noexcept {
    if (lengthKnown_) return;
    n_ = i_ + detail::UnitsBeforeZero(text_ + i_, n_ - i_);
    lengthKnown_ = true;
  }

  bool PushFrame(JsonNode* node, int32_t state, bool isObject) noexcept {
    if (frameCount_ == frameCapacity_) {
      if (frameCapacity_ > SIZE_MAX / 2 / sizeof(Frame)) return false;
      std::size_t grown = frameCapacity_ * 2;
      auto* bigger = static_cast<Frame*>(pool_.Alloc(grown * sizeof(Frame)));
      if (bigger == nullptr) return false;
      std::memcpy(static_cast<void*>(bigger), frames_, frameCount_ * sizeof(Frame));
      pool_.Free(frames_, frameCapacity_ * sizeof(Frame));
      frames_ = bigger;
      frameCapacity_ = grown;
    }
    JsonNode probe{};
    detail::SetParent(&probe, node);
    frames_[frameCount_++] = Frame{node, pendingCount_, state, isObject, probe.parentLink};
    return true;
  }

  // A child of the innermost container, kept until the container closes; it is linked to its parent already.
  bool PushPending(JsonNode* node, JsonString* key) noexcept {
    if (pendingCount_ == pendingCapacity_ && !GrowPending()) return false;
    pending_[pendingCount_++] = MemberEntry{node, key};
    node->parentLink = Top().link;
    return true;
  }

  bool GrowPending() noexcept {
    {
      std::size_t grown = pendingCapacity_ == 0 ? kInitialPending : pendingCapacity_ * 2;
      if (grown > SIZE_MAX / 2 / sizeof(MemberEntry)) return false;
      auto* bigger = static_cast<MemberEntry*>(pool_.Alloc(grown * sizeof(MemberEntry)));
      if (bigger == nullptr) return false;
      if (pending_ != nullptr) {
        std::memcpy(static_cast<void*>(bigger), pending_, pendingCount_ * sizeof(MemberEntry));
        pool_.Free(pending_, pendingCapacity_ * sizeof(MemberEntry));
      }
      pending_ = bigger;
      pendingCapacity_ = grown;
    }
    return true;
  }

  // Closes the innermost container: its children go into its storage, and the container below it, if any, has
  // just had a child close.
  int32_t Close() noexcept {
    Frame frame = frames_[--frameCount_];
    MemberEntry* children = pending_ + frame.pendingStart;
    std::size_t count = pendingCount_ - frame.pendingStart;
    bool built;
    if (frameCount_ == 0) built = AttachToTarget(frame.isObject, children, count);
    else if (frame.isObject) built = detail::BuildObject(frame.node, children, count, blocks_);
    else built = detail::BuildArray(frame.node, children, count, blocks_);
    if (!built) return kParseNoMemory;  // the children stay pending and are freed with the rest
    pendingCount_ = frame.pendingStart;
    if (frameCount_ != 0) Top().state = kAfterChild;
    return kParseOk;
  }

  // The target's children. A target that already holds some (a second root text, as in {"a":1}{"b":2}) takes the
  // new ones one by one, as PutMember and AppendItem place them; otherwise it gets storage of their exact number.
  bool AttachToTarget(bool isObject, MemberEntry* children, std::size_t count) noexcept {
    if (count == 0) return true;
    if (ChildCount(target_) == 0) {
      detail::ClearContent(target_, blocks_);  // an empty table or list made when the target was opened
      return isObject ? detail::BuildObject(target_, children, count, blocks_)
                      : detail::BuildArray(target_, children, count, blocks_);
    }
    for (std::size_t k = 0; k < count; ++k) {
      bool placed = isObject ? detail::PutMemberKeyed(target_, children[k].key, children[k].node, blocks_)
                             : detail::AppendItemCached(target_, children[k].node, blocks_);
      if (!placed) return false;
      children[k] = MemberEntry{nullptr, nullptr};  // the target's now
    }
    return true;
  }

  // A scratch copy of `m` characters from `from` with its escapes decoded; false when it cannot be allocated.
  bool Unescaped(std::size_t from, std::size_t m, std::u16string_view* out) noexcept {
    const char16_t* units = nullptr;
    std::size_t length = 0;
    if (!UnescapedInScratch(from, m, &units, &length)) return false;
    *out = std::u16string_view(units, length);
    return true;
  }

  // The same as units and a length.
  bool UnescapedInScratch(std::size_t from, std::size_t m, const char16_t** units, std::size_t* length) noexcept {
    if (m + 2 > scratchChars_) {
      std::size_t want = m + 2;
      if (want < 256) want = 256;
      if (want > SIZE_MAX / sizeof(char16_t)) return false;
      auto* bigger = static_cast<char16_t*>(pool_.Alloc(want * sizeof(char16_t)));
      if (bigger == nullptr) return false;
      if (scratch_ != nullptr) pool_.Free(scratch_, scratchChars_ * sizeof(char16_t));
      scratch_ = bigger;
      scratchChars_ = want;
    }
    *length = Unescape(text_ + from, scratch_, m, (options_ & kDecodeUnicodeEscapes) != 0);
    *units = scratch_;
    return true;
  }

  // The key block of a key of `m` characters at `from`: its characters as they stand, or decoded when they hold a
  // backslash. False when it cannot be allocated.
  bool MakeKey(std::size_t from, std::size_t m, bool escaped, JsonString** key) noexcept {
    std::u16string_view text(text_ + from, m);
    if (escaped && !Unescaped(from, m, &text)) return false;
    if (text.empty()) {
      *key = nullptr;  // the empty key (from "\u0000", say) is held as no block
      return true;
    }
    if (arena_ == nullptr) {
      *key = NewTextBlock(text.data(), text.size());
      return *key != nullptr;
    }
    // In an arena the members of a tree share one block per key text: the records of a document repeat their keys,
    // and the arena frees none of its blocks alone, so no table's edit can free a key another table still holds
    // (keys are never changed in place). A small cache of the latest blocks, by a hash of the key's first units and
    // its length, finds most repeats.
    // The first four units in one load; a shorter key's units read one by one (a copy of fewer bytes into the
    // word would stall the load that follows it). Any function of the text does, as the cache checks its hits.
    uint64_t head;
    const char16_t* units = text.data();
    std::size_t last = text.size() - 1;
    if (text.size() >= 4) {
      std::memcpy(&head, units, 8);
    } else {
      head = units[0] | static_cast<uint64_t>(units[last < 1 ? last : 1]) << 16 |
             static_cast<uint64_t>(units[last < 2 ? last : 2]) << 32;
    }
    // Two ways per set, the newer first, so that two keys of one set that alternate both stay.
    JsonString** set = keyCache_ + 2 * static_cast<std::size_t>(((head ^ text.size()) * 0x9E3779B97F4A7C15ull) >> 57);
    if (set[0] != nullptr && detail::KeyMatches(set[0], text)) {
      *key = set[0];
      return true;
    }
    if (set[1] != nullptr && detail::KeyMatches(set[1], text)) {
      *key = set[1];
      return true;
    }
    *key = NewTextBlock(text.data(), text.size());
    if (*key == nullptr) return false;
    set[1] = set[0];
    set[0] = *key;
    return true;
  }

  int32_t Open(bool isObject) noexcept {
    int32_t state = isObject ? kExpectKey : kExpectValue;
    if (frameCount_ == 0) {
      JsonType kind = isObject ? JsonType::Object : JsonType::Array;
      if (NodeType(target_) != kind) {
        bool made = isObject ? detail::MakeObjectWith(target_, kDefaultBuckets, blocks_)
                             : detail::MakeArrayWith(target_, kDefaultCapacity, blocks_);
        if (!made) return kParseNoMemory;
      }
      return PushFrame(target_, state, isObject) ? kParseOk : kParseNoMemory;
    }
    Frame& top = Top();
    if (top.state != kExpectValue) return kParseBadStructure;
    JsonString* key = nullptr;
    if (top.isObject) {
      if (keyStart_ < 0 || keyLength_ == 0) return kParseBadStructure;
      std::size_t from = static_cast<std::size_t>(keyStart_);
      if (!MakeKey(from, keyLength_, keyEscaped_, &key)) return kParseNoMemory;
    }
    JsonNode* child = NewTreeNode(isObject ? JsonType::Object : JsonType::Array);
    if (child == nullptr || !PushPending(child, key)) {
      detail::FreeTree(child, blocks_);
      detail::FreeKey(blocks_, key);
      return kParseNoMemory;
    }
    // An open container has no storage yet; its children wait on the pending stack until it closes.
    return PushFrame(child, state, isObject) ? kParseOk : kParseNoMemory;
  }

  // Builds the value of a token of `m` characters at `from`: a new node, or, with `into` given, stored into that
  // node. On failure i_ is moved to the token's start.
  int32_t MakeValue(std::size_t from, std::size_t m, bool escaped, JsonNode** made, JsonNode* into) noexcept {
    int32_t result = BuildValue(text_ + from, from, m, escaped, made, into);
    if (result != kParseOk) i_ = from;
    return result;
  }

  int32_t BuildValue(const char16_t* token, std::size_t from, std::size_t m, bool escaped, JsonNode** made,
                     JsonNode* into) noexcept {
    if (m > 0 && IsQuote(token[0])) {
      if (m < 2 || token[m - 1] != token[0]) return kParseBadValue;
      std::u16string_view text(token + 1, m - 2);
      if (escaped) {
        std::u16string_view decoded;
        if (!Unescaped(from, m, &decoded)) return kParseNoMemory;
        text = decoded.size() >= 2 ? decoded.substr(1, decoded.size() - 2) : std::u16string_view();
      }
      if (into != nullptr) return SetString(into, text) ? kParseOk : kParseNoMemory;
      JsonNode* node = detail::AllocNode(blocks_, JsonType::String);
      if (node == nullptr) return kParseNoMemory;
      if (!detail::StoreString(node, text, blocks_)) {
        detail::FreeTree(node, blocks_);
        return kParseNoMemory;
      }
      *made = node;
      return kParseOk;
    }
    if (TokenIs(token, m, "null")) {
      if (into != nullptr) return SetNull(into) ? kParseOk : kParseNoMemory;
      *made = detail::AllocNode(blocks_, JsonType::Null);
      return *made ? kParseOk : kParseNoMemory;
    }
    bool isTrue = TokenIs(token, m, "true");
    if (isTrue || TokenIs(token, m, "false")) {
      if (into != nullptr) return SetBoolean(into, isTrue) ? kParseOk : kParseNoMemory;
      return MakeBoolean(isTrue, made);
    }
    NumberKind kind = ClassifyNumber(token, m);
    if (kind == NumberKind::None) return kParseBadValue;
    return MakeNumber(token, m, kind, made, into);
  }

  int32_t MakeBoolean(bool value, JsonNode** made) noexcept {
    JsonNode* node = NewTreeNode(JsonType::Boolean);
    if (node == nullptr) return kParseNoMemory;
    node->value.boolean = value ? 1 : 0;
    // The text inside the node: cannot fail.
    detail::StoreNumberText(node, value ? std::string_view("true") : std::string_view("false"), blocks_);
    *made = node;
    return kParseOk;
  }

  int32_t MakeNumber(const char16_t* token, std::size_t m, NumberKind kind, JsonNode** made, JsonNode* into) noexcept {
    // A number token holds only digits, signs, dots, exponents and characters below 33: ASCII, so its code page
    // 936 form and its stored text are its units narrowed.
    char small[64];
    char* narrow = small;
    if (m > sizeof small) {
      narrow = static_cast<char*>(pool_.Alloc(m));
      if (narrow == nullptr) return kParseNoMemory;
    }
    for (std::size_t k = 0; k < m; ++k) narrow[k] = static_cast<char>(token[k]);
    std::string_view numberText(narrow, m);
    bool ok;
    if (into != nullptr) {
      if (kind == NumberKind::Real) ok = SetReal(into, detail::ReadRealToken(narrow, m), numberText);
      else ok = SetInteger(into, ReadInt64Text(std::u16string_view(token, m)), numberText);
    } else {
      JsonNode* node = detail::AllocNode(blocks_, kind == NumberKind::Real ? JsonType::Real : JsonType::Integer);
      ok = node != nullptr;
      if (ok) {
        if (kind == NumberKind::Real) node->value.real = detail::ReadRealToken(narrow, m);
        else node->value.integer = ReadInt64Text(std::u16string_view(token, m));
        ok = detail::StoreNumberText(node, numberText, blocks_);
        if (!ok) detail::FreeTree(node, blocks_);
        else *made = node;
      }
    }
    if (narrow != small) pool_.Free(narrow, m);
    return ok ? kParseOk : kParseNoMemory;
  }

  // The length of a backslash escape at `at` as the scan skips it ("\u" six characters, others two), clamped to the
  // end of the text.
  std::size_t EscapeStepAt(std::size_t at) const noexcept {
    std::size_t step = (at + 1 < n_ && text_[at + 1] == u'u') ? 6 : 2;
    std::size_t left = n_ - at;
    return step < left ? step : left;
  }
  std::size_t EscapeStep() const noexcept { return EscapeStepAt(i_); }

  // ---------------------------------------------------------------------------------------------------------------
  // The fast path: standard tokens, recognised directly. Each step consumes input only when the token and what
  // follows it are such that the general scan below would read the same token and end at the same character;
  // otherwise it leaves everything as it was and hands the step to the general scan.
  // ---------------------------------------------------------------------------------------------------------------

  std::size_t SkipBlanks(std::size_t k) const noexcept {
    while (k < n_ && IsBlank(text_[k])) ++k;
    return k;
  }

  // A double-quoted token at `from`: the position of its closing quote (escapes skipped as the general scan skips
  // them), or n when it does not close.
  std::size_t QuotedEnd(std::size_t from, bool* escaped) const noexcept {
    std::size_t k = from + 1;
    for (;;) {
      k = detail::FindQuoteBackslashOrZero(text_, k, n_);
      if (k >= n_ || text_[k] == 0) return n_;
      if (text_[k] == u'"') return k;
      *escaped = true;
      // The escape's skip, unless it would jump over the end of the text (the general scan takes that case).
      std::size_t step = (k + 1 < n_ && text_[k + 1] == u'u') ? 6 : 2;
      if (step > n_ - k) return n_;
      for (std::size_t j = 1; j < step; ++j) {
        if (text_[k + j] == 0) return n_;
      }
      k += step;
    }
  }

  // The position of the terminator after a value token that ends before `end`, blanks allowed between: "," or
  // `close`; n when there is none.
  std::size_t TerminatorAfter(std::size_t end, char16_t close) const noexcept {
    if (end < n_ && (text_[end] == u',' || text_[end] == close)) return end;
    end = SkipBlanks(end);
    return (end < n_ && (text_[end] == u',' || text_[end] == close)) ? end : n_;
  }

  // A scalar at `from` that the fast path reads, followed by a terminator (at *after): kParseOk with its node in
  // *made, kParseNoMemory, or kParseBadValue when it is no such scalar (nothing made, nothing consumed).
  int32_t FastScalar(std::size_t from, char16_t close, std::size_t* after, JsonNode** made) noexcept {
    char16_t c = text_[from];
    if (c == u'"') {
      bool escaped = false;
      std::size_t quote = QuotedEnd(from, &escaped);
      if (quote >= n_) return kParseBadValue;
      *after = TerminatorAfter(quote + 1, close);
      if (*after >= n_) return kParseBadValue;
      return FastString(from + 1, quote - from - 1, escaped, made);
    }
    if (IsDigit(c) || c == u'-') return FastNumber(from, close, after, made);
    if (c == u't' || c == u'f' || c == u'n') return FastWord(from, close, after, made);
    return kParseBadValue;
  }

  // A String of the `m` units at `from` (a double-quoted token's content), its escapes decoded when it has any.
  int32_t FastString(std::size_t from, std::size_t m, bool escaped, JsonNode** made) noexcept {
    const char16_t* units = text_ + from;
    std::size_t length = m;
    if (escaped) {
      // The whole token is decoded, quotes and all, and its first and last decoded units dropped, as the general
      // scan does: an escape can reach into the closing quote (a backslash before it, "\u12" before it).
      if (!UnescapedInScratch(from - 1, m + 2, &units, &length)) return kParseNoMemory;
      if (length < 2) {
        length = 0;
      } else {
        ++units;
        length -= 2;
      }
    }
    JsonNode* node = NewTreeNode(JsonType::String);
    if (node == nullptr) return kParseNoMemory;
    if (length <= detail::kInlineStringUnits) {
      if (length != 0) {
        node->tag = static_cast<uint8_t>(node->tag | detail::kInlineString);
        node->textLength = static_cast<uint8_t>(length);
        std::memcpy(node->text, units, length * sizeof(char16_t));
      }
    } else {
      node->value.string = NewTextBlock(units, length);
      if (node->value.string == nullptr) {
        detail::FreeTree(node, blocks_);
        return kParseNoMemory;
      }
    }
    *made = node;
    return kParseOk;
  }

  // A node of the tree (detached, without storage or text); null when it cannot be allocated.
  JsonNode* NewTreeNode(JsonType type) noexcept {
    auto* node = static_cast<JsonNode*>(blocks_.AllocToFill(sizeof(JsonNode)));
    if (node != nullptr) {
      std::memset(static_cast<void*>(node), 0, sizeof(JsonNode));
      node->tag = static_cast<uint8_t>(type);
    }
    return node;
  }

  // A text block (a key's or a String's) holding the units and a terminator; null when it cannot be allocated.
  JsonString* NewTextBlock(const char16_t* units, std::size_t n) noexcept {
    std::size_t bytes = detail::WideStringBytesFor(n);
    auto* block = static_cast<JsonString*>(blocks_.AllocToFill(bytes));
    if (block == nullptr) return nullptr;
    // The terminator, and a small block's padding to its eight-byte size, zeroed (as every block of the tree is; a
    // large one is no larger than asked for): they lie in the block's last eight bytes, zeroed before the units are
    // copied over the rest of those.
    std::size_t size = bytes <= JsonHeap::kLargestPooled ? (bytes + 7) & ~std::size_t{7} : bytes;
    std::memset(reinterpret_cast<unsigned char*>(block) + size - 8, 0, 8);
    block->length = static_cast<uint32_t>(n);
    CopyUnits(block->chars(), units, n);
    return block;
  }

  // Copies n units: keys and short Strings are a few words, copied without a call.
  static void CopyUnits(char16_t* to, const char16_t* from, std::size_t n) noexcept {
    if (n >= 4 && n <= 16) {
      // Two overlapping runs of eight bytes, or four for up to sixteen units.
      uint64_t a;
      uint64_t b;
      if (n <= 8) {
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 4, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 4, &b, 8);
      } else {
        uint64_t c;
        uint64_t d;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + 4, 8);
        std::memcpy(&c, from + n - 8, 8);
        std::memcpy(&d, from + n - 4, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + 4, &b, 8);
        std::memcpy(to + n - 8, &c, 8);
        std::memcpy(to + n - 4, &d, 8);
      }
      return;
    }
    std::memcpy(to, from, n * sizeof(char16_t));
  }

  // "true", "false" or "null" as a whole token.
  int32_t FastWord(std::size_t from, char16_t close, std::size_t* after, JsonNode** made) noexcept {
    constexpr uint64_t kTrue = 0x0065007500720074ull;  // the units of "true", first in the lowest bits
    constexpr uint64_t kFals = 0x0073006C00610066ull;
    constexpr uint64_t kNull = 0x006C006C0075006Eull;
    if (n_ - from < 4) return kParseBadValue;
    uint64_t word;
    std::memcpy(&word, text_ + from, sizeof word);
    std::size_t length = 4;
    bool isNull = word == kNull;
    bool isTrue = word == kTrue;
    if (!isNull && !isTrue) {
      if (word != kFals || n_ - from < 5 || text_[from + 4] != u'e') return kParseBadValue;
      length = 5;
    }
    *after = TerminatorAfter(from + length, close);
    if (*after >= n_) return kParseBadValue;
    if (isNull) {
      *made = NewTreeNode(JsonType::Null);
      return *made != nullptr ? kParseOk : kParseNoMemory;
    }
    return MakeBoolean(isTrue, made);
  }

  // A number token in the standard form at `from`, read by ScanDecimal and followed by a terminator: its node, with
  // its text kept in the same pass.
  int32_t FastNumber(std::size_t from, char16_t close, std::size_t* after, JsonNode** made) noexcept {
    const char16_t* token = text_ + from;
    detail::DecimalToken d;
    if (!detail::ScanDecimalUnits(token, n_ - from, from, &d, false)) return kParseBadValue;
    *after = TerminatorAfter(from + d.length, close);
    if (*after >= n_) return kParseBadValue;
    JsonNode* node = NewTreeNode(d.real ? JsonType::Real : JsonType::Integer);
    if (node == nullptr) return kParseNoMemory;
    // An Integer's value is stored; a Real's double is read from the text it keeps when a reader asks for it (most
    // reals of a document are never read as doubles, and the text is what the writer shows).
    if (!d.real) node->value.integer = detail::DecimalToInt64(d);
    else node->tag = static_cast<uint8_t>(node->tag | detail::kRealFromText);
    if (d.nodeTextForm != detail::DecimalToken::kNoText) {
      std::memcpy(node->text, d.nodeText, sizeof node->text);
      if (d.nodeTextForm == detail::DecimalToken::kPackedText) {
        node->tag = static_cast<uint8_t>(node->tag | detail::kPackedNumber);
      }
      node->textLength = static_cast<uint8_t>(d.length);
    } else if (!StoreStandardText(node, token, d.length)) {
      detail::FreeTree(node, blocks_);
      return kParseNoMemory;
    }
    *made = node;
    return kParseOk;
  }

  // The text of a standard number token (its characters are digits, signs, dots and exponent marks): raw inside the
  // node up to ten characters, packed four bits to a character up to twenty, else in a block.
  bool StoreStandardText(JsonNode* node, const char16_t* units, std::size_t n) noexcept {
    if (n <= detail::kRawNumberChars) {
      for (std::size_t k = 0; k < n; ++k) node->text[k] = static_cast<uint8_t>(units[k]);
      node->textLength = static_cast<uint8_t>(n);
      return true;
    }
    if (n <= detail::kPackedNumberChars) {
      uint64_t low = 0;
      uint32_t high = 0;
      if (static_cast<std::size_t>(units - text_) + 24 <= n_) {
        detail::PackNumberUnits(units, n, &low, &high);  // all at once
      } else {
        for (std::size_t k = 0; k < n; ++k) {
          uint64_t code = detail::NumberCode(units[k]);
          if (k < 16) low |= code << (4 * k);
          else high |= static_cast<uint32_t>(code) << (4 * (k - 16));
        }
      }
      std::memcpy(node->text, &low, sizeof low);
      node->text[8] = static_cast<uint8_t>(high);
      node->text[9] = static_cast<uint8_t>(high >> 8);
      node->tag = static_cast<uint8_t>(node->tag | detail::kPackedNumber);
      node->textLength = static_cast<uint8_t>(n);
      return true;
    }
    return detail::StoreNumberUnits(node, units, n, blocks_);
  }


  int32_t ArrayStep() noexcept {
    Frame& top = Top();
    char16_t c = text_[i_];
    if (top.state == kAfterChild) {
      top.state = kExpectValue;
      if (c == u',') return kParseOk;
    }
    if (c == u']') return Close();   // an empty Array, or one after a trailing comma
    if (c == u',') return kParseOk;  // an empty item adds nothing
    std::size_t after = 0;
    JsonNode* value = nullptr;
    int32_t result = FastScalar(i_, u']', &after, &value);
    if (result == kParseBadValue) return ScanInArray();
    if (result != kParseOk) return result;  // i_ stays at the token
    if (!PushPending(value, nullptr)) {
      detail::FreeTree(value, blocks_);
      return kParseNoMemory;
    }
    i_ = after;
    return text_[after] == u']' ? Close() : kParseOk;
  }

  int32_t ObjectStep() noexcept {
    Frame& top = Top();
    char16_t c = text_[i_];
    if (top.state == kAfterChild) {
      top.state = kExpectKey;
      if (c == u',') return kParseOk;
    }
    if (top.state != kExpectKey) return kParseBadStructure;
    if (c == u'}') return Close();  // an empty Object, or one after a trailing comma
    if (c != u'"') return ScanInObject();
    bool keyEscaped = false;
    std::size_t keyEnd = QuotedEnd(i_, &keyEscaped);
    if (keyEnd >= n_ || keyEnd == i_ + 1) return ScanInObject();
    std::size_t colon = keyEnd + 1;
    if (colon >= n_ || text_[colon] != u':') {
      colon = SkipBlanks(colon);
      if (colon >= n_ || text_[colon] != u':') return ScanInObject();
    }
    std::size_t valueFrom = SkipBlanks(colon + 1);
    if (valueFrom >= n_) return ScanInObject();
    std::size_t keyFrom = i_ + 1;
    std::size_t keyLength = keyEnd - keyFrom;
    char16_t v = text_[valueFrom];
    if (v == u'{' || v == u'[') {
      keyStart_ = static_cast<int64_t>(keyFrom);
      keyLength_ = keyLength;
      keyEscaped_ = keyEscaped;
      top.state = kExpectValue;
      i_ = valueFrom;
      return Open(v == u'{');
    }
    std::size_t after = 0;
    JsonNode* value = nullptr;
    int32_t result = FastScalar(valueFrom, u'}', &after, &value);
    if (result == kParseBadValue) return ScanInObject();
    if (result != kParseOk) {
      i_ = valueFrom;
      return result;
    }
    JsonString* key = nullptr;
    if (!MakeKey(keyFrom, keyLength, keyEscaped, &key) || !PushPending(value, key)) {
      detail::FreeKey(blocks_, key);
      detail::FreeTree(value, blocks_);
      i_ = valueFrom;
      return kParseNoMemory;
    }
    keyStart_ = -1;
    keyLength_ = 0;
    i_ = after;
    return text_[after] == u'}' ? Close() : kParseOk;
  }

  // ---------------------------------------------------------------------------------------------------------------
  // The general scan: the lenient grammar, character by character.
  // ---------------------------------------------------------------------------------------------------------------

  // A character outside every container: skipped with IgnoreStrayText, otherwise the whole text is read as one
  // scalar for the target itself.
  int32_t ScanRoot() noexcept {
    if (options_ & kIgnoreStrayText) return kParseOk;
    EnsureLength();
    bool escaped = false;
    for (std::size_t k = 0; k < n_; ++k) escaped |= text_[k] == u'\\';
    i_ = 0;
    JsonNode* unused = nullptr;
    int32_t result = MakeValue(0, n_, escaped, &unused, target_);
    if (result == kParseOk) scalarDone_ = true;
    else i_ = 0;
    return result;
  }

  int32_t ScanInArray() noexcept {
    EnsureLength();
    Frame& top = Top();
    if (top.state == kAfterChild) {
      top.state = kExpectValue;
      if (text_[i_] == u',') return kParseOk;
    }
    if (top.state != kExpectValue) return kParseBadValue;

    std::size_t tokenStart = i_;
    std::size_t count = 0;
    char16_t quote = 0;
    bool blankAfterToken = false;  // a blank met after the token began
    bool innerBlank = false;       // ... followed by more of the token
    bool escaped = false;
    bool closing = false;          // the token ended at the Array's "]"
    while (i_ < n_) {
      char16_t c = text_[i_];
      if (quote != 0) {
        if (c == quote) {
          quote = 0;
          ++i_;
          ++count;
        } else if (c == u'\\') {
          std::size_t step = EscapeStep();
          i_ += step;
          count += step;
          escaped = true;
        } else {
          ++i_;
          ++count;
        }
        continue;
      }
      if (IsBlank(c)) {
        ++i_;
        if (count == 0) tokenStart = i_;
        else blankAfterToken = true;
        continue;
      }
      if (c == u'{' || c == u'[') {
        if (count == 0) return Open(c == u'{');
        i_ = tokenStart;
        return kParseBadValue;
      }
      if (c == u']') {
        if (count == 0) return Close();
        closing = true;
        break;
      }
      if (c == u',') break;
      innerBlank |= blankAfterToken;
      if (IsQuote(c)) {
        quote = c;
        ++i_;
        ++count;
      } else if (c == u'\\') {
        std::size_t step = EscapeStep();
        i_ += step;
        count += step;
        escaped = true;
      } else {
        ++i_;
        ++count;
      }
    }
    if (quote != 0) {
      i_ = tokenStart;
      return kParseUnclosedString;
    }
    if (count == 0) return kParseOk;  // an empty item ([1,,2] or a trailing comma) adds nothing
    if (innerBlank) {
      // An unquoted token with blanks between its characters ([1 2]) is refused rather than cut short.
      i_ = tokenStart;
      return kParseBadValue;
    }
    std::size_t end = i_;
    JsonNode* value = nullptr;
    int32_t result = MakeValue(tokenStart, count, escaped, &value, nullptr);
    if (result != kParseOk) return result;
    if (!PushPending(value, nullptr)) {
      detail::FreeTree(value, blocks_);
      i_ = tokenStart;
      return kParseNoMemory;
    }
    i_ = end;
    return closing ? Close() : kParseOk;  // the value goes into the Array it closes
  }

  int32_t ScanInObject() noexcept {
    EnsureLength();
    Frame& top = Top();
    if (top.state == kAfterChild) {
      top.state = kExpectKey;
      if (text_[i_] == u',') return kParseOk;
    }
    if (top.state != kExpectKey) return kParseBadStructure;

    keyStart_ = static_cast<int64_t>(i_);
    keyLength_ = 0;
    std::size_t valueStart = 0;
    std::size_t valueLength = 0;
    char16_t quote = 0;
    bool keyClosed = false;
    bool valuePhase = false;
    bool endedAtBrace = false;
    bool blankAfterKey = false;
    bool blankAfterValue = false;
    bool innerBlank = false;
    bool keyEscaped = false;
    bool valueEscaped = false;
    while (i_ < n_) {
      char16_t c = text_[i_];
      if (quote == 0 && IsBlank(c)) {
        ++i_;
        if (!valuePhase) {
          if (keyLength_ == 0) keyStart_ = static_cast<int64_t>(i_);
          else blankAfterKey = true;
        } else {
          if (valueLength == 0) valueStart = i_;
          else blankAfterValue = true;
        }
        continue;
      }
      if (quote == 0 && IsQuote(c)) {
        ++i_;
        if (!valuePhase) {
          if (keyLength_ != 0) return kParseBadStructure;
          keyStart_ = static_cast<int64_t>(i_);
        } else {
          innerBlank |= blankAfterValue;
          ++valueLength;
        }
        quote = c;
        continue;
      }
      if (quote != 0 && c == quote) {
        ++i_;
        quote = 0;
        if (valuePhase) ++valueLength;
        else keyClosed = true;
        continue;
      }
      if (c == u'\\') {
        std::size_t step = EscapeStep();
        i_ += step;
        if (valuePhase) {
          if (quote == 0) innerBlank |= blankAfterValue;
          valueLength += step;
          valueEscaped = true;
        } else {
          if (quote == 0 && blankAfterKey) return KeyWithBlanks();
          keyLength_ += step;
          keyEscaped = true;
        }
        continue;
      }
      if (quote == 0) {
        if (c == u':' && !valuePhase) {
          if (keyLength_ == 0) return kParseBadStructure;  // an empty key is refused
          ++i_;
          valueStart = i_;
          valueLength = 0;
          valuePhase = true;
          Top().state = kExpectValue;
          continue;
        }
        if (c == u'{' || c == u'[') {
          if (valueLength != 0) {
            i_ = valueStart;
            return kParseBadValue;
          }
          keyEscaped_ = keyEscaped;
          return Open(c == u'{');
        }
        if (c == u'}') {
          if (keyLength_ == 0) return Close();  // an empty Object or a trailing comma
          endedAtBrace = true;
          break;
        }
        if (c == u',') break;
      }
      // Any other character, or the other quote character inside quotes.
      if (!valuePhase) {
        if (keyClosed) return kParseBadStructure;  // text between a quoted key and its ":"
        if (quote == 0 && blankAfterKey) return KeyWithBlanks();
        ++keyLength_;
      } else {
        if (quote == 0) innerBlank |= blankAfterValue;
        ++valueLength;
      }
      ++i_;
    }

    if (keyLength_ != 0 && valueLength == 0) {
      i_ = valueStart;
      return kParseBadValue;
    }
    if (quote != 0) {
      i_ = keyLength_ != 0 ? static_cast<std::size_t>(keyStart_) : valueStart;
      return kParseUnclosedString;
    }
    if (!endedAtBrace) Top().state = kExpectKey;
    if (valueLength == 0) {
      i_ = valueStart;  // neither key nor value ({,} or two commas): the empty token is no value
      return kParseBadValue;
    }
    if (innerBlank) {
      i_ = valueStart;
      return kParseBadValue;
    }
    std::size_t end = i_;
    // The value first, so that a bad value is reported as such, then its key.
    JsonNode* value = nullptr;
    int32_t result = MakeValue(valueStart, valueLength, valueEscaped, &value, nullptr);
    if (result != kParseOk) return result;
    JsonString* key = nullptr;
    if (!MakeKey(static_cast<std::size_t>(keyStart_), keyLength_, keyEscaped, &key) || !PushPending(value, key)) {
      detail::FreeKey(blocks_, key);
      detail::FreeTree(value, blocks_);
      i_ = valueStart;
      return kParseNoMemory;
    }
    keyStart_ = -1;
    keyLength_ = 0;
    i_ = end;
    return endedAtBrace ? Close() : kParseOk;  // the member goes into the Object it closes
  }

  // An unquoted key with blanks between its characters ({a b:1}) is refused at the key's start rather than cut.
  int32_t KeyWithBlanks() noexcept {
    i_ = static_cast<std::size_t>(keyStart_);
    return kParseBadValue;
  }

  JsonNode* target_;
  BlockCache pool_;    // the parse's own temporary blocks, and the target's old content as it is freed
  BlockCache blocks_;  // the tree's blocks: the arena's, when the parse has one
  Arena* arena_ = nullptr;
  JsonString* keyCache_[256] = {};  // an arena's key blocks, by a hash of their first units (MakeKey): 128 sets
  const char16_t* text_;
  std::size_t n_;
  int32_t options_;
  bool fast_;
  detail::ParseMethod::Memory memory_;
  std::size_t i_ = 0;
  Frame* frames_ = nullptr;
  std::size_t frameCount_ = 0;
  std::size_t frameCapacity_ = 0;
  MemberEntry* pending_ = nullptr;
  std::size_t pendingCount_ = 0;
  std::size_t pendingCapacity_ = 0;
  char16_t* scratch_ = nullptr;
  std::size_t scratchChars_ = 0;
  bool lengthKnown_ = false;
  int64_t keyStart_ = -1;  // the pending key shared by the steps of one parse
  std::size_t keyLength_ = 0;
  bool keyEscaped_ = false;  // the pending key holds a backslash
  bool scalarDone_ = false;
};

int32_t Parse(JsonNode* target, std::u16string_view text, int32_t options, int32_t* errorPosition,
              detail::ParseMethod method) noexcept {
  int32_t unusedPosition = 0;
  if (errorPosition == nullptr) errorPosition = &unusedPosition;
  *errorPosition = 0;
  if (target == nullptr || text.empty()) return kParseNoInput;
  Parser parser(target, text.data(), text.size(), options, method);
  return parser.Run(errorPosition);
}

}  // namespace

std::size_t UnescapeText(char16_t* text, std::size_t length, bool decodeUnicode) noexcept {
  return Unescape(text, text, length, decodeUnicode);
}

ParseResult ParseJson(JsonNode* target, std::u16string_view text, int32_t options, int32_t* errorPosition) noexcept {
  return static_cast<ParseResult>(Parse(target, text, options, errorPosition, detail::ParseMethod{}));
}

namespace detail {
ParseResult ParseJsonWith(JsonNode* target, std::u16string_view text, int32_t options, int32_t* errorPosition,
                          ParseMethod method) noexcept {
  return static_cast<ParseResult>(Parse(target, text, options, errorPosition, method));
}
}  // namespace detail

}  // namespace xt::json
