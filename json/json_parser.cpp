#include "json/json_parser.h"

#include <cstring>

#include "platform/number_text.h"
#include "platform/wide_text.h"

namespace xt::json {

namespace {

constexpr int32_t kExpectKey = 1;
constexpr int32_t kExpectValue = 2;
constexpr int32_t kAfterChild = 3;

constexpr std::size_t kInitialStack = 1024;

inline bool IsBlank(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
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

// The number of units before the first zero: four units at a time while none of them is zero.
std::size_t LengthToZero(std::u16string_view text) noexcept {
  const char16_t* p = text.data();
  std::size_t n = text.size();
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    uint64_t word;
    std::memcpy(&word, p + k, sizeof word);
    // A zero 16-bit lane makes (word - 0x0001...) borrow into its top bit while ~word keeps that bit.
    if (((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) != 0) break;
  }
  while (k < n && p[k] != 0) ++k;
  return k;
}

struct StackEntry {
  JsonNode* node;
  int32_t state;
};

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

class Parser {
 public:
  Parser(JsonNode* target, const char16_t* text, std::size_t n, int32_t options) noexcept
      : target_(target), heap_(target->heap), text_(text), n_(n), options_(options) {}

  ~Parser() {
    if (stack_ != nullptr) heap_->Free(stack_, stackCapacity_ * sizeof(StackEntry));
    if (scratch_ != nullptr) heap_->Free(scratch_, scratchChars_ * sizeof(char16_t));
  }

  int32_t Run(int32_t* errorPosition) noexcept {
    stackCapacity_ = kInitialStack;
    stack_ = static_cast<StackEntry*>(heap_->Alloc(stackCapacity_ * sizeof(StackEntry)));
    if (stack_ == nullptr) return kParseNoMemory;
    ClearNode(target_);

    int32_t result = kParseOk;
    for (i_ = 0; i_ <= n_; ++i_) {
      // Blanks between tokens (indentation) are most of some texts: skip them in a tight local loop.
      std::size_t i = i_;
      while (i < n_ && IsBlank(text_[i])) ++i;
      i_ = i;
      if (i_ >= n_) continue;  // the terminator
      char16_t c = text_[i_];
      if (c == u'{') result = Open(JsonType::Object);
      else if (c == u'[') result = Open(JsonType::Array);
      else result = ScanItem();
      if (result != kParseOk) break;
      if (scalarDone_) return kParseOk;  // a bare scalar text, read whole, is the result
    }
    if (result == kParseOk && stackCount_ != 0) result = kParseUnclosed;  // i_ is n + 1 here
    if (result != kParseOk) {
      ClearNode(target_);
      *errorPosition = i_ > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(i_);
    }
    return result;
  }

 private:
  StackEntry& Top() noexcept { return stack_[stackCount_ - 1]; }

  bool Push(JsonNode* node, int32_t state) noexcept {
    if (stackCount_ == stackCapacity_) {
      if (stackCapacity_ > SIZE_MAX / 2 / sizeof(StackEntry)) return false;
      std::size_t grown = stackCapacity_ * 2;
      auto* bigger = static_cast<StackEntry*>(heap_->Alloc(grown * sizeof(StackEntry)));
      if (bigger == nullptr) return false;
      std::memcpy(bigger, stack_, stackCount_ * sizeof(StackEntry));
      heap_->Free(stack_, stackCapacity_ * sizeof(StackEntry));
      stack_ = bigger;
      stackCapacity_ = grown;
    }
    stack_[stackCount_++] = {node, state};
    return true;
  }

  // Pops the innermost container; the one below it, if any, has just had a child close.
  void Pop() noexcept {
    --stackCount_;
    if (stackCount_ != 0) Top().state = kAfterChild;
  }

  // A scratch copy of `m` characters from `from` with its escapes decoded; false when it cannot be allocated.
  bool Unescaped(std::size_t from, std::size_t m, std::u16string_view* out) noexcept {
    if (m + 2 > scratchChars_) {
      std::size_t want = m + 2;
      if (want < 256) want = 256;
      if (want > SIZE_MAX / sizeof(char16_t)) return false;
      auto* bigger = static_cast<char16_t*>(heap_->Alloc(want * sizeof(char16_t)));
      if (bigger == nullptr) return false;
      if (scratch_ != nullptr) heap_->Free(scratch_, scratchChars_ * sizeof(char16_t));
      scratch_ = bigger;
      scratchChars_ = want;
    }
    std::memcpy(scratch_, text_ + from, m * sizeof(char16_t));
    scratch_[m] = 0;
    std::size_t length = UnescapeText(scratch_, m, (options_ & kDecodeUnicodeEscapes) != 0);
    *out = std::u16string_view(scratch_, length);
    return true;
  }

  // The text of a key: its characters as they stand, or decoded when they hold a backslash.
  bool KeyText(std::size_t from, std::size_t m, std::u16string_view* key) noexcept {
    const char16_t* p = text_ + from;
    for (std::size_t k = 0; k < m; ++k) {
      if (p[k] == u'\\') return Unescaped(from, m, key);
    }
    *key = std::u16string_view(p, m);
    return true;
  }

  int32_t Open(JsonType kind) noexcept {
    if (stackCount_ == 0) {
      if (NodeType(target_) != kind) {
        bool made = kind == JsonType::Object ? MakeObject(target_) : MakeArray(target_);
        if (!made) return kParseNoMemory;
      }
      return Push(target_, kind == JsonType::Object ? kExpectKey : kExpectValue) ? kParseOk : kParseNoMemory;
    }
    StackEntry top = Top();
    if (top.state != kExpectValue) return kParseBadStructure;
    JsonNode* child;
    if (NodeType(top.node) == JsonType::Array) {
      child = kind == JsonType::Object ? NewObjectNode(heap_) : NewArrayNode(heap_);
      if (child == nullptr) return kParseNoMemory;
      if (!AppendItem(top.node, child)) {
        FreeNode(child);
        return kParseNoMemory;
      }
    } else {
      if (keyStart_ < 0 || keyLength_ == 0) return kParseBadStructure;
      std::u16string_view key;
      if (!KeyText(static_cast<std::size_t>(keyStart_), keyLength_, &key)) return kParseNoMemory;
      child = detail::NewMemberNode(heap_, key);
      if (child == nullptr) return kParseNoMemory;
      bool made = kind == JsonType::Object ? MakeObject(child) : MakeArray(child);
      if (!made || !PutMember(top.node, key, child)) {
        FreeNode(child);
        return kParseNoMemory;
      }
    }
    return Push(child, kind == JsonType::Object ? kExpectKey : kExpectValue) ? kParseOk : kParseNoMemory;
  }

  // Builds the value of a token of `m` characters at `from`: a new node, or, with `into` given, stored into that
  // node. On failure i_ is moved to the token's start.
  int32_t MakeValue(std::size_t from, std::size_t m, bool escaped, JsonNode** made, JsonNode* into) noexcept {
    const char16_t* token = text_ + from;
    int32_t result = BuildValue(token, from, m, escaped, made, into);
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
      *made = NewStringNode(heap_, text);
      return *made ? kParseOk : kParseNoMemory;
    }
    if (TokenIs(token, m, "null")) {
      if (into != nullptr) return SetNull(into) ? kParseOk : kParseNoMemory;
      *made = NewNode(heap_);
      return *made ? kParseOk : kParseNoMemory;
    }
    bool isTrue = TokenIs(token, m, "true");
    if (isTrue || TokenIs(token, m, "false")) {
      if (into != nullptr) return SetBoolean(into, isTrue) ? kParseOk : kParseNoMemory;
      *made = NewBooleanNode(heap_, isTrue);
      return *made ? kParseOk : kParseNoMemory;
    }
    NumberKind kind = ClassifyNumber(token, m);
    if (kind == NumberKind::None) return kParseBadValue;
    // A number token holds only digits, signs, dots, exponents and characters below 33: ASCII, so its code page
    // 936 form and its stored text are its units narrowed.
    char small[64];
    char* narrow = small;
    if (m > sizeof small) {
      narrow = static_cast<char*>(heap_->Alloc(m));
      if (narrow == nullptr) return kParseNoMemory;
    }
    for (std::size_t k = 0; k < m; ++k) narrow[k] = static_cast<char>(token[k]);
    std::string_view numberText(narrow, m);
    bool ok;
    if (kind == NumberKind::Real) {
      double value = platform::ReadDecimalReal(narrow, m);
      if (into != nullptr) ok = SetReal(into, value, numberText);
      else ok = (*made = NewRealNode(heap_, value, numberText)) != nullptr;
    } else {
      int64_t value = ReadInt64Text(std::u16string_view(token, m));
      if (into != nullptr) ok = SetInteger(into, value, numberText);
      else ok = (*made = NewIntegerNode(heap_, value, numberText)) != nullptr;
    }
    if (narrow != small) heap_->Free(narrow, m);
    return ok ? kParseOk : kParseNoMemory;
  }

  // The length of a backslash escape at i_ as the scan skips it ("\u" six characters, others two), clamped to the
  // end of the text.
  std::size_t EscapeStep() const noexcept {
    std::size_t step = (i_ + 1 < n_ && text_[i_ + 1] == u'u') ? 6 : 2;
    std::size_t left = n_ - i_;
    return step < left ? step : left;
  }

  int32_t ScanItem() noexcept {
    if (stackCount_ == 0) return ScanRoot();
    if (NodeType(Top().node) == JsonType::Array) return ScanInArray();
    return ScanInObject();
  }

  // A character outside every container: skipped with IgnoreStrayText, otherwise the whole text is read as one
  // scalar for the target itself.
  int32_t ScanRoot() noexcept {
    if (options_ & kIgnoreStrayText) return kParseOk;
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
    StackEntry& top = Top();
    JsonNode* array = top.node;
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
        if (count == 0) return Open(c == u'{' ? JsonType::Object : JsonType::Array);
        i_ = tokenStart;
        return kParseBadValue;
      }
      if (c == u']') {
        Pop();
        if (count == 0) return kParseOk;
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
    if (!AppendItem(array, value)) {
      FreeNode(value);
      i_ = tokenStart;
      return kParseNoMemory;
    }
    i_ = end;
    return kParseOk;
  }

  int32_t ScanInObject() noexcept {
    StackEntry& top = Top();
    JsonNode* object = top.node;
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
          return Open(c == u'{' ? JsonType::Object : JsonType::Array);
        }
        if (c == u'}') {
          Pop();
          if (keyLength_ == 0) return kParseOk;  // an empty Object or a trailing comma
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
    // The member node is made with its key first (the key is copied into it, so the value may reuse the scratch
    // text), then the token is finished into it.
    std::u16string_view key;
    std::size_t keyFrom = static_cast<std::size_t>(keyStart_);
    bool keyMade = keyEscaped ? Unescaped(keyFrom, keyLength_, &key) : KeyText(keyFrom, keyLength_, &key);
    JsonNode* member = keyMade ? detail::NewMemberNode(heap_, key) : nullptr;
    if (member == nullptr) {
      // The token is checked first, so that a bad value is reported as such.
      JsonNode* probe = nullptr;
      int32_t check = MakeValue(valueStart, valueLength, valueEscaped, &probe, nullptr);
      FreeNode(probe);
      i_ = valueStart;
      return check != kParseOk ? check : kParseNoMemory;
    }
    JsonNode* unused = nullptr;
    int32_t result = MakeValue(valueStart, valueLength, valueEscaped, &unused, member);
    if (result != kParseOk) {
      FreeNode(member);
      return result;
    }
    std::u16string_view ownKey = NodeKey(member);
    if (!PutMember(object, ownKey, member)) {
      FreeNode(member);
      i_ = valueStart;
      return kParseNoMemory;
    }
    keyStart_ = -1;
    keyLength_ = 0;
    i_ = end;
    return kParseOk;
  }

  // An unquoted key with blanks between its characters ({a b:1}) is refused at the key's start rather than cut.
  int32_t KeyWithBlanks() noexcept {
    i_ = static_cast<std::size_t>(keyStart_);
    return kParseBadValue;
  }

  JsonNode* target_;
  JsonHeap* heap_;
  const char16_t* text_;
  std::size_t n_;
  int32_t options_;
  std::size_t i_ = 0;
  StackEntry* stack_ = nullptr;
  std::size_t stackCount_ = 0;
  std::size_t stackCapacity_ = 0;
  char16_t* scratch_ = nullptr;
  std::size_t scratchChars_ = 0;
  int64_t keyStart_ = -1;  // the pending key shared by the steps of one parse
  std::size_t keyLength_ = 0;
  bool scalarDone_ = false;
};

}  // namespace

std::size_t UnescapeText(char16_t* text, std::size_t length, bool decodeUnicode) noexcept {
  std::size_t r = 0;
  std::size_t w = 0;
  while (r < length) {
    char16_t c = text[r];
    if (c != u'\\') {
      text[w++] = text[r++];
      continue;
    }
    char16_t e = r + 1 < length ? text[r + 1] : char16_t{0};
    switch (e) {
      case u'\\':
      case u'/':
      case u'"':
        text[w++] = e;
        r += 2;
        break;
      case u'b':
        text[w++] = 8;
        r += 2;
        break;
      case u't':
        text[w++] = 9;
        r += 2;
        break;
      case u'r':
        text[w++] = 13;
        r += 2;
        break;
      case u'f':
        text[w++] = 12;
        r += 2;
        break;
      case u'n':
        // A Windows line break, unless the escape stands first or follows a CR.
        if (w > 0 && text[w - 1] != 13) text[w++] = 13;
        text[w++] = 10;
        r += 2;
        break;
      case u'u':
        if (decodeUnicode && r + 5 < length) {
          int32_t high = HexPair(text[r + 2], text[r + 3]);
          int32_t low = HexPair(text[r + 4], text[r + 5]);
          r += 6;
          if (high != 0 || low != 0) {
            text[w++] = static_cast<char16_t>(static_cast<uint32_t>(high) * 256u + static_cast<uint32_t>(low));
          }
          break;
        }
        [[fallthrough]];
      default:
        // Left as it stands; the character after the backslash is looked at on its own.
        text[w++] = text[r++];
        break;
    }
  }
  text[w] = 0;
  return w;
}

int32_t ParseJson(JsonNode* target, std::u16string_view text, int32_t options, int32_t* errorPosition) noexcept {
  int32_t unusedPosition = 0;
  if (errorPosition == nullptr) errorPosition = &unusedPosition;
  *errorPosition = 0;
  if (target == nullptr || text.empty()) return kParseNoInput;
  Parser parser(target, text.data(), LengthToZero(text), options);
  return parser.Run(errorPosition);
}

}  // namespace xt::json
