#include "json/json_path.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/node_internals.h"
#include "platform/wide_text.h"

namespace xt::json {

namespace {

bool IsPathSpecial(char16_t c) noexcept { return c == u'.' || c == u'[' || c == u']' || c == u'\\'; }

bool EscapesNext(char16_t c) noexcept { return IsPathSpecial(c); }

// Index texts up to this length are read from a copy on the stack; a longer one is read in place from the
// splitter's own copy of the path.
constexpr std::size_t kShortIndexText = 63;

}  // namespace

std::u16string_view PathUpToZero(std::u16string_view path) noexcept {
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (path[k] == 0) return path.substr(0, k);
  }
  return path;
}

// ---------------------------------------------------------------------------------------------------------------------
// PathSplitter
// ---------------------------------------------------------------------------------------------------------------------
PathSplitter::PathSplitter(std::u16string_view path, JsonHeap* heap) noexcept : heap_(heap) {
  path = PathUpToZero(path);
  bool backslash = false;
  bool closing = false;
  for (char16_t c : path) {
    backslash |= c == u'\\';
    closing |= c == u']';
  }
  text_ = path.data();
  length_ = path.size();
  if (!backslash && !(closing && length_ > kShortIndexText)) return;

  // The splitter's own copy: the path without its escaping backslashes, a terminator, then one flag per character
  // that marks the escaped ones. The caller's text is never changed.
  if (heap_ == nullptr || length_ > (SIZE_MAX - 16) / 3) {
    ok_ = false;
    return;
  }
  copyBytes_ = (length_ + 1) * sizeof(char16_t) + length_ + 1;
  copyBlock_ = heap_->Alloc(copyBytes_);
  if (copyBlock_ == nullptr) {
    ok_ = false;
    return;
  }
  auto* chars = static_cast<char16_t*>(copyBlock_);
  literal_ = reinterpret_cast<unsigned char*>(chars + length_ + 1);
  std::size_t n = 0;
  for (std::size_t k = 0; k < path.size();) {
    if (path[k] == u'\\' && k + 1 < path.size() && EscapesNext(path[k + 1])) {
      chars[n] = path[k + 1];
      literal_[n++] = 1;
      k += 2;
    } else {
      chars[n++] = path[k++];
    }
  }
  chars[n] = 0;
  text_ = chars;
  length_ = n;
}

PathSplitter::~PathSplitter() {
  if (copyBlock_ != nullptr) heap_->Free(copyBlock_, copyBytes_);
}

void PathSplitter::Rewind() noexcept {
  j_ = 0;
  start_ = 0;
  bracketStart_ = 0;
  bracketSeen_ = false;
}

int32_t PathSplitter::ReadIndex(std::size_t from, std::size_t to) noexcept {
  std::size_t n = to - from;
  if (n <= kShortIndexText) {
    char16_t buffer[kShortIndexText + 1];
    std::memcpy(buffer, text_ + from, n * sizeof(char16_t));
    buffer[n] = 0;
    return platform::StrToIntW(buffer);
  }
  // Long index texts only occur in paths longer than kShortIndexText, which the splitter has copied: end the text
  // at `to` for the reading and put the character back afterwards.
  auto* chars = static_cast<char16_t*>(copyBlock_);
  char16_t saved = chars[to];
  chars[to] = 0;
  int32_t value = platform::StrToIntW(chars + from);
  chars[to] = saved;
  return value;
}

bool PathSplitter::Next(PathSegment* segment) noexcept {
  if (!ok_) return false;
  while (j_ <= length_) {
    std::size_t j = j_++;
    bool end = j == length_;
    char16_t c = end ? char16_t{0} : text_[j];
    if (!end && IsLiteral(j)) continue;  // an escaped character belongs to the key run
    if (end || c == u'.') {
      std::size_t from = start_;
      start_ = j + 1;
      if (j > from) {
        segment->kind = PathSegment::kKey;
        segment->key = std::u16string_view(text_ + from, j - from);
        segment->index = 0;
        return true;
      }
    } else if (c == u'[') {
      std::size_t from = start_;
      bracketStart_ = start_ = j + 1;
      bracketSeen_ = true;
      if (j > from) {
        segment->kind = PathSegment::kKey;
        segment->key = std::u16string_view(text_ + from, j - from);
        segment->index = 0;
        return true;
      }
    } else if (c == u']') {
      start_ = j + 1;
      if (bracketSeen_) {
        segment->kind = PathSegment::kIndex;
        segment->key = {};
        segment->index = j == bracketStart_ ? -1 : ReadIndex(bracketStart_, j);
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------------------------------------------------
namespace {

// The characters that end a plain key: the separators, the backslash and the zero unit.
inline bool EndsPlainKey(char16_t c) noexcept {
  constexpr uint64_t kLow = (uint64_t{1} << 0) | (uint64_t{1} << u'.');
  constexpr uint64_t kHigh = (uint64_t{1} << (u'[' - 64)) | (uint64_t{1} << (u'\\' - 64)) | (uint64_t{1} << (u']' - 64));
  return c < 64 ? ((kLow >> c) & 1) != 0 : (c < 128 && ((kHigh >> (c - 64)) & 1) != 0);
}

// The position of the first character at or after `k` that ends a plain key (or the end).
inline std::size_t PlainRun(const char16_t* p, std::size_t k, std::size_t n) noexcept {
#if defined(__SSE2__)
  const __m128i dot = _mm_set1_epi16(u'.');
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(u'[' - 1);    // "[", backslash and "]" are 0x5B to 0x5D
  const __m128i high = _mm_set1_epi16(u']' + 1);
  while (n - k >= 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, dot), _mm_cmpeq_epi16(units, zero)),
                                _mm_and_si128(_mm_cmpgt_epi16(units, low), _mm_cmplt_epi16(units, high)));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    k += 8;
  }
#endif
  while (k < n && (p[k] > u']' || !EndsPlainKey(p[k]))) ++k;
  return k;
}

// The positions of the units that end a plain key run in a path of at most 64 units, one bit each: found for the
// whole path in one pass rather than run by run.
#if defined(__SSE2__)
// The units of the vector that end a run, as 16-bit lanes of all ones ("[", backslash and "]" are 0x5B to 0x5D).
inline __m128i StopLanes(__m128i units) noexcept {
  __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'.')), _mm_cmpeq_epi16(units, _mm_setzero_si128()));
  return _mm_or_si128(hits, _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(u'[' - 1)),
                                          _mm_cmplt_epi16(units, _mm_set1_epi16(u']' + 1))));
}
// One bit per unit of p[0, 16): two vectors' lanes narrowed to bytes.
inline uint64_t StopsOfSixteen(const char16_t* p) noexcept {
  __m128i first = StopLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  __m128i second = StopLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
}
#endif

inline uint64_t StopsOf(const char16_t* p, std::size_t n) noexcept {
#if defined(__SSE2__)
  // Sixteen units per step, eight for a path of eight to fifteen; the last step overlaps the units before it, so
  // that no unit is looked at one by one.
  if (n >= 16) {
    uint64_t stops = 0;
    std::size_t k = 0;
    for (; n - k >= 16; k += 16) stops |= StopsOfSixteen(p + k) << k;
    if (k < n) stops |= StopsOfSixteen(p + n - 16) << (n - 16);
    return stops;
  }
  auto stopsIn = [](__m128i units) {
    return static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(StopLanes(units), _mm_setzero_si128())));
  };
  if (n >= 8) {
    uint64_t head = stopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    uint64_t tail = stopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8)));
    return head | (tail << (n - 8));
  }
  if (n >= 4) {
    uint64_t head = stopsIn(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))) & 15;
    uint64_t tail = stopsIn(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 4))) & 15;
    return head | (tail << (n - 4));
  }
#endif
  uint64_t stops = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (p[k] <= u']' && EndsPlainKey(p[k])) stops |= uint64_t{1} << k;
  }
  return stops;
}

// For a path without separators or escapes (the common case of a plain key), its length and the key's IndexHash;
// false when the path needs the splitter.
// True when each of the four units in the word lies above "]" (every unit that ends a key run lies at or below it:
// ".", "[", backslash, "]" and the zero). A unit below 0x8000 gets its top bit from adding 0x8000 - 0x5E.
inline bool AllAboveBracket(uint64_t units) noexcept {
  constexpr uint64_t kTop = 0x8000800080008000ull;
  return ((((units & ~kTop) + 0x7FA27FA27FA27FA2ull) | units) & kTop) == kTop;
}

// True when a path of four to eight units holds only units above "]" (its first and last four looked at).
inline bool ShortAndAboveBracket(std::u16string_view path) noexcept {
  if (path.size() < 4 || path.size() > 8) return false;
  uint64_t head;
  uint64_t tail;
  std::memcpy(&head, path.data(), sizeof head);
  std::memcpy(&tail, path.data() + path.size() - 4, sizeof tail);
  return AllAboveBracket(head) && AllAboveBracket(tail);
}

inline bool PlainKey(std::u16string_view path, std::size_t* length, uint32_t* hash) noexcept {
  std::size_t k;
  if (ShortAndAboveBracket(path)) {
    // The usual host key (a few CJK characters, or lower-case letters): no unit of it can end the run.
    k = path.size();
  } else if (path.size() <= 64) {
    uint64_t stops = StopsOf(path.data(), path.size());
    k = stops != 0 ? static_cast<std::size_t>(__builtin_ctzll(stops)) : path.size();
  } else {
    k = PlainRun(path.data(), 0, path.size());
  }
  if (k < path.size() && path[k] != 0) return false;
  *length = k;
  *hash = detail::IndexHash(path.data(), k);
  return true;
}

// An index text as StrToIntW reads it; short runs of digits directly, anything else through the platform's call.
int32_t IndexOf(const char16_t* text, std::size_t n) noexcept {
  if (n > 0 && n <= 9) {
    uint32_t value = 0;
    std::size_t k = 0;
    for (; k < n && text[k] >= u'0' && text[k] <= u'9'; ++k) value = value * 10 + static_cast<uint32_t>(text[k] - u'0');
    if (k == n) return static_cast<int32_t>(value);
  }
  char16_t buffer[kShortIndexText + 1];
  std::memcpy(buffer, text, n * sizeof(char16_t));
  buffer[n] = 0;
  return platform::StrToIntW(buffer);
}

// FindNode for a path without backslashes, in one pass and without the splitter: the same segments as
// PathSplitter::Next yields (key runs ended by ".", "[" or the end; "]" an index of the text since the latest "["),
// each followed at once. Returns false, having found nothing yet, when the path holds a backslash or a long index
// text, which the splitter handles.
bool WalkPath(JsonNode* start, std::u16string_view path, JsonNode** found) noexcept {
  JsonNode* node = start;
  const char16_t* p = path.data();
  std::size_t size = path.size();
  std::size_t from = 0;
  std::size_t bracketFrom = 0;
  bool bracketSeen = false;
  bool shortPath = size <= 64;
  uint64_t stops = shortPath ? StopsOf(p, size) : 0;
  for (std::size_t j = 0;; ++j) {
    if (shortPath) {
      uint64_t rest = j < 64 ? stops >> j : 0;
      j = rest != 0 ? j + static_cast<std::size_t>(__builtin_ctzll(rest)) : size;
    } else {
      j = PlainRun(p, j, size);
    }
    char16_t c = j < size ? p[j] : char16_t{0};
    if (c == u'\\') return false;
    if (c == 0 || c == u'.' || c == u'[') {
      if (j > from) {
        node = detail::FindMember(node, path.substr(from, j - from));
        if (node == nullptr) break;
      }
      from = j + 1;
      if (c == u'[') {
        bracketFrom = from;
        bracketSeen = true;
      }
      if (c == 0) break;
      continue;
    }
    // "]"
    from = j + 1;
    if (!bracketSeen) continue;
    int32_t index = -1;
    if (j != bracketFrom) {
      if (j - bracketFrom > kShortIndexText) return false;
      index = IndexOf(p + bracketFrom, j - bracketFrom);
    }
    node = detail::ChildAtIndex(node, index);
    if (node == nullptr) break;
  }
  *found = node;
  return true;
}

JsonNode* FollowStep(JsonNode* node, const PathSegment& segment) noexcept {
  if (segment.kind & PathSegment::kKey) return GetMember(node, segment.key);
  if (segment.kind & PathSegment::kIndex) return segment.index < 0 ? nullptr : ItemAt(node, segment.index);
  return nullptr;
}

// True when creating along the path would pad some Array with more than kMaxPadding items. Walks like FindNode
// while the nodes exist; from the first missing step on, every node would be new and empty.
bool WouldPadTooMuch(JsonNode* start, PathSplitter& splitter) noexcept {
  JsonNode* node = start;
  bool fresh = false;
  PathSegment segment;
  while (splitter.Next(&segment)) {
    if (segment.kind == PathSegment::kKey) {
      if (fresh) continue;
      JsonNode* member = NodeType(node) == JsonType::Object ? GetMember(node, segment.key) : nullptr;
      if (member != nullptr) node = member;
      else fresh = true;
      continue;
    }
    int64_t count = (!fresh && NodeType(node) == JsonType::Array) ? ChildCount(node) : 0;
    int64_t index = segment.index < 0 ? count : segment.index;
    if (index < count) {
      node = ItemAt(node, index);
      continue;
    }
    if (index - count + 1 > kMaxPadding) return true;
    fresh = true;
  }
  return false;
}

}  // namespace

JsonNode* FindNode(JsonNode* start, std::u16string_view path) noexcept {
  if (start == nullptr) return nullptr;
  JsonNode* found;
  if (WalkPath(start, path, &found)) return found;
  PathSplitter splitter(path, NodeHeap(start));
  if (!splitter.ok()) return nullptr;
  JsonNode* node = start;
  PathSegment segment;
  while (splitter.Next(&segment)) {
    node = FollowStep(node, segment);
    if (node == nullptr) return nullptr;
  }
  return node;
}

JsonNode* FindOrCreateNode(JsonNode* start, std::u16string_view path) noexcept {
  if (start == nullptr) return nullptr;
  std::size_t length;
  uint32_t hash;
  bool plain = PlainKey(path, &length, &hash);
  if (plain && length == 0) return start;
  if (plain) {
    // A plain key: find it, or create the member.
    std::u16string_view key = path.substr(0, length);
    JsonNode* member = GetMemberHashed(start, key, hash);
    if (member != nullptr) return member;
    JsonNode* created = NewNode(NodeHeap(start));
    if (created == nullptr || !PutMember(start, key, created)) {
      FreeNode(created);
      return nullptr;
    }
    return created;
  }

  PathSplitter splitter(path, NodeHeap(start));
  if (!splitter.ok()) return nullptr;
  PathSegment segment;
  bool huge = false;
  while (splitter.Next(&segment)) huge |= segment.kind == PathSegment::kIndex && segment.index >= kMaxPadding - 1;
  splitter.Rewind();
  if (huge) {
    if (WouldPadTooMuch(start, splitter)) return nullptr;
    splitter.Rewind();
  }

  JsonNode* node = start;
  while (splitter.Next(&segment)) {
    if (segment.kind == PathSegment::kKey) {
      JsonNode* member = NodeType(node) == JsonType::Object ? GetMember(node, segment.key) : nullptr;
      if (member == nullptr) {
        member = NewNode(NodeHeap(node));
        if (member == nullptr || !PutMember(node, segment.key, member)) {
          FreeNode(member);
          return nullptr;
        }
      }
      node = member;
    } else {
      if (NodeType(node) != JsonType::Array && !MakeArray(node)) return nullptr;
      int64_t index = segment.index < 0 ? ChildCount(node) : segment.index;
      node = EnsureItem(node, index);
      if (node == nullptr) return nullptr;
    }
  }
  return node;
}

PreparedPath::PreparedPath(std::u16string_view path) noexcept : path_(path) {
  plain_ = PlainKey(path, &length_, &hash_);
}

bool PathExists(JsonNode* start, std::u16string_view path) noexcept {
  if (start == nullptr) return false;
  std::size_t length;
  uint32_t hash;
  if (PlainKey(path, &length, &hash)) {
    return length != 0 && GetMemberHashed(start, path.substr(0, length), hash) != nullptr;
  }
  PathSplitter splitter(path, NodeHeap(start));
  if (!splitter.ok()) return false;
  JsonNode* node = start;
  bool any = false;
  PathSegment segment;
  while (splitter.Next(&segment)) {
    any = true;
    node = FollowStep(node, segment);
    if (node == nullptr) return false;
  }
  return any;
}

}  // namespace xt::json
