// The JSON tree: nodes, their containers, keys and number texts, and the node-level operations.
//
// Every value is a JsonNode allocated from a JsonHeap. An Array holds its items in a NodeList; an Object holds its
// members in a MemberTable, which keeps them in member order (insertion order; a replaced member keeps its place)
// with their keys, and finds them by KeyHash. Keys and String values are UTF-16; Real, Integer and Boolean nodes
// keep the text they were parsed or set with (their number text), which the writer copies verbatim.
//
// These are the library's low-level operations, used by the path lookup, the parser, the writer and the document
// classes. A node handed to a container must be detached (fresh or copied); the container takes ownership. Absent
// (null) nodes are accepted everywhere and give the failure result. No operation recurses on the depth of a tree,
// and none raises an exception.
//
// Not thread-safe: callers serialise access to a tree (the document classes hold their lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "json/json_heap.h"

namespace xt::json {

// ---------------------------------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------------------------------

// Type codes; None is only a result (the type of an absent node).
enum class JsonType : int32_t { None = -1, Null = 0, Real = 1, Integer = 2, Boolean = 3, String = 4, Array = 5, Object = 6 };

struct JsonNode;

// A wide text owned by the tree (a key, or a String's text): length, then the characters and a terminator.
struct JsonString {
  uint32_t length;
  char16_t* chars() noexcept { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* chars() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
  std::u16string_view view() const noexcept { return {chars(), length}; }
};

// A number text longer than fits inside its node: length, then the (ASCII) characters.
struct LongNumberText {
  uint32_t length;
  uint32_t reserved;
  char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
};

// The items of an Array: `count` pointers in use out of `capacity`.
struct NodeList {
  int32_t count;
  int32_t capacity;
  JsonNode** items() noexcept { return reinterpret_cast<JsonNode**>(this + 1); }
  JsonNode* const* items() const noexcept { return reinterpret_cast<JsonNode* const*>(this + 1); }
};

// One member of an Object: its node and its key (null for the empty key).
struct MemberEntry {
  JsonNode* node;
  JsonString* key;
};

// A slot of a MemberTable's index: the hash of the key of the entry it names (detail::IndexHash), and the entry's
// number + 1 (0: empty).
struct IndexSlot {
  uint32_t hash;
  uint32_t entry;
};

// The members of an Object in member order, each with its key. An index of the entries by the hash of their keys
// follows them once the table holds more members than a short linear search serves well (a smaller table needs no
// hash at all). bucketCount follows the growth rule of
// the table's hash buckets (11, 23, 47 ... buckets, grown when the count reaches bucketCount × 0.75), whatever the
// index's own size.
struct MemberTable {
  int32_t count;
  int32_t capacity;      // entries the block has room for
  int32_t bucketCount;
  int32_t indexBits;     // 0: searched linearly; else the index has 2^indexBits slots
  MemberEntry* entries() noexcept { return reinterpret_cast<MemberEntry*>(this + 1); }
  const MemberEntry* entries() const noexcept { return reinterpret_cast<const MemberEntry*>(this + 1); }
  IndexSlot* index() noexcept { return reinterpret_cast<IndexSlot*>(entries() + capacity); }
  const IndexSlot* index() const noexcept { return reinterpret_cast<const IndexSlot*>(entries() + capacity); }
};

// A node: 24 bytes on every build. The parent is linked by a 32-bit reference on 64-bit builds (JsonHeap) and by a
// pointer on 32-bit ones; the heap is the node's slab's. Short number texts and short strings live inside the node.
struct JsonNode {
#if defined(XT_JSON_COMPACT_REFERENCES)
  uint32_t parentLink;   // the Array or Object that holds the node; 0 for a root or a detached node
#else
  JsonNode* parentLink;
#endif
  uint8_t tag;           // the JsonType code (low 3 bits) and how the node's text is kept (detail::k... bits)
  uint8_t textLength;    // number text or inline string: its length
  uint8_t text[10];      // a short number text; a short string begins here and goes on through `value`
  union Value {
    double real;            // unless the Real was parsed: then it is read from its text (ReadReal)
    int64_t integer;
    int32_t boolean;
    JsonString* string;     // an external String text (null = the empty string)
    NodeList* items;        // null = an Array without storage
    MemberTable* members;   // null = an Object without storage
  } value;
};

static_assert(sizeof(JsonNode) == 24, "a node fills one 24-byte pool block");

inline JsonType TypeOf(const JsonNode& node) noexcept { return static_cast<JsonType>(node.tag & 7); }

// A node's number text. Short texts are packed inside the node and unpacked into this object, so the characters
// stay valid while this object lives and the node is unchanged; keep the object, not a view of a temporary one.
class NumberChars {
 public:
  NumberChars() noexcept = default;
  std::string_view view() const noexcept { return {outside_ ? outside_ : unpacked_, length_}; }
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return length_; }
  bool empty() const noexcept { return length_ == 0; }
  friend bool operator==(const NumberChars& a, std::string_view b) noexcept { return a.view() == b; }
  friend void PrintTo(const NumberChars& text, std::ostream* out);

 private:
  friend NumberChars NumberText(const JsonNode* node) noexcept;
  const char* outside_ = nullptr;  // the characters where they stand, when they need no unpacking
  std::size_t length_ = 0;
  char unpacked_[20] = {};
};

// Default sizes of new containers (the bucket count of a MemberTable and the capacity of a NodeList).
inline constexpr int32_t kDefaultBuckets = 11;
inline constexpr int32_t kDefaultCapacity = 8;
// The most items a creating lookup or a positional copy pads an Array with in one step; a larger padding is
// refused before anything is created.
inline constexpr int64_t kMaxPadding = int64_t{1} << 24;

// A caller's comparison for sorting: negative when `first` comes before `second`, positive when after, 0 when
// either order will do. Called with the plain C++ calling convention.
using CompareRoutine = int32_t (*)(const JsonNode* first, const JsonNode* second, int32_t userValue);

// ---------------------------------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------------------------------

// The sum of byte[k] × 31^k over the key's UTF-16LE bytes, modulo 2^32 (a → 97, ab → 94275): the bucket hash of
// the table's growth rule. The index of a large table uses a faster hash of its own (detail::IndexHash).
int32_t KeyHash(std::u16string_view key) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Creating and setting nodes
// ---------------------------------------------------------------------------------------------------------------------
// New nodes are detached and belong to the caller until placed in a container. Each returns null when the heap is
// null or an allocation fails. Number texts are ASCII; an empty text means "generate it from the value" (decimal for
// an Integer, "%.13g" for a Real, "nan", "inf" or "-inf" for a non-finite Real).

JsonNode* NewNode(JsonHeap* heap) noexcept;
JsonNode* NewObjectNode(JsonHeap* heap, int32_t bucketCount = kDefaultBuckets) noexcept;
JsonNode* NewArrayNode(JsonHeap* heap, int32_t capacity = kDefaultCapacity) noexcept;
JsonNode* NewBooleanNode(JsonHeap* heap, bool value) noexcept;
JsonNode* NewIntegerNode(JsonHeap* heap, int64_t value, std::string_view text = {}) noexcept;
JsonNode* NewRealNode(JsonHeap* heap, double value, std::string_view text = {}) noexcept;
JsonNode* NewStringNode(JsonHeap* heap, std::u16string_view text) noexcept;

// Each clears the node and stores the new value; true, or false for an absent node or a failed allocation (the node
// is then left as it was).
bool SetNull(JsonNode* node) noexcept;
bool SetBoolean(JsonNode* node, bool value) noexcept;
bool SetInteger(JsonNode* node, int64_t value, std::string_view text = {}) noexcept;
bool SetReal(JsonNode* node, double value, std::string_view text = {}) noexcept;
bool SetString(JsonNode* node, std::u16string_view text) noexcept;
// The node becomes an empty Object (bucketCount ≤ 0 means 11) or Array (capacity ≤ 0 means 8); its previous
// content is freed. False, with the node unchanged, when the storage cannot be allocated.
bool MakeObject(JsonNode* node, int32_t bucketCount = kDefaultBuckets) noexcept;
bool MakeArray(JsonNode* node, int32_t capacity = kDefaultCapacity) noexcept;

// Frees the node's content (children, string, number text). The node keeps its type, key and parent; a cleared
// Object or Array is a container without storage, which every operation treats as empty.
void ClearNode(JsonNode* node) noexcept;
// Frees the node and its whole subtree. The node must not be held by a container (unlink it first).
void FreeNode(JsonNode* node) noexcept;
// A deep copy on the same heap, detached; numbers get texts generated from their values. Null on failure (nothing
// is leaked).
JsonNode* CopyNode(const JsonNode* node) noexcept;
// The same onto another heap (the heap of the tree the copy is meant for).
JsonNode* CopyNode(const JsonNode* node, JsonHeap* heap) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------------------------------
JsonType NodeType(const JsonNode* node) noexcept;       // None for an absent node
JsonNode* NodeParent(const JsonNode* node) noexcept;    // null for an absent, root or detached node
JsonHeap* NodeHeap(const JsonNode* node) noexcept;      // the heap of the node and its blocks; null for no node
int32_t ChildCount(const JsonNode* node) noexcept;      // members or items; 0 for anything else
// The key under which the node is a member of its parent Object; "" for roots, items and detached nodes. (Found
// in the parent's member table: linear in the parent's size.)
std::u16string_view NodeKey(const JsonNode* node) noexcept;
std::u16string_view StringValue(const JsonNode* node) noexcept;      // a String's text, else ""
NumberChars NumberText(const JsonNode* node) noexcept;               // a Real/Integer/Boolean's text, else ""
// An Array's item at the index, or an Object's member at that position of the member order; null otherwise.
JsonNode* ItemAt(const JsonNode* node, int64_t index) noexcept;
// The key of an Object's member at that position of the member order; "" otherwise.
std::u16string_view KeyAt(const JsonNode* node, int64_t index) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------------------------------------
// The member with the key (exact, code unit by code unit), or null. The hashed form takes detail::IndexHash(key),
// computed once for many lookups of one key.
JsonNode* GetMember(const JsonNode* node, std::u16string_view key) noexcept;
JsonNode* GetMemberHashed(const JsonNode* node, std::u16string_view key, uint32_t hash) noexcept;
// Puts `member` under the key: a node that is no Object becomes an empty one first; an existing member of that key
// is replaced at its place in the member order and freed; a new key is appended. True on success, and the node owns
// the member; false on failure, and the caller still owns it.
bool PutMember(JsonNode* node, std::u16string_view key, JsonNode* member) noexcept;
// As PutMember, but a new key is placed at `position` of the member order (0 ≤ position ≤ count, else false).
bool InsertMember(JsonNode* node, int64_t position, std::u16string_view key, JsonNode* member) noexcept;
// Unlinks and frees the member of that key; false when the node is no Object or the key is missing.
bool RemoveMember(JsonNode* node, std::u16string_view key) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------------------------------
// Appends `item` (a node that is no Array becomes an empty one first). True, and the Array owns the item; false,
// and the caller still owns it.
bool AppendItem(JsonNode* node, JsonNode* item) noexcept;
// Inserts `item` at `index` (0 ≤ index ≤ count); the items from there move up one place. As AppendItem otherwise.
bool InsertItem(JsonNode* node, int64_t index, JsonNode* item) noexcept;
// Replaces the item at `index` (0 ≤ index < count) by `item` and frees the old one.
bool ReplaceItem(JsonNode* node, int64_t index, JsonNode* item) noexcept;
// Removes and frees the item at `index`; false for anything but an Array item in range.
bool RemoveItem(JsonNode* node, int64_t index) noexcept;
// A node that is no Array becomes an empty one; Null items are appended until `index` exists; returns the item.
// Null for a negative index, for a padding of more than kMaxPadding items (refused before anything changes) and on
// allocation failure (the items this call added are removed again).
JsonNode* EnsureItem(JsonNode* node, int64_t index) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------------------------------------------------
// Sorts the first `count` pointers with the library's quicksort (median of three, not stable).
void SortNodeList(JsonNode** items, int32_t count, CompareRoutine compare, int32_t userValue) noexcept;
// Sorts an Object's member order or an Array's items with `compare`; anything else is left alone.
void SortChildren(JsonNode* node, CompareRoutine compare, int32_t userValue) noexcept;
// Sorts an Object's member order by key (LstrcmpW, or LstrcmpiW when ignoring case); false for anything else.
bool SortMembersByKey(JsonNode* node, bool descending, bool ignoreCase) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Reading values (the conversions of the typed reads)
// ---------------------------------------------------------------------------------------------------------------------
// The readers of every node value: a parsed Real's double is not stored but read from the number text it keeps, each
// time, exactly as the parser reads the token.
bool ReadBool(const JsonNode* node) noexcept;
double ReadReal(const JsonNode* node) noexcept;
int64_t ReadInt64(const JsonNode* node) noexcept;
int32_t ReadInt32(const JsonNode* node) noexcept;

// A double truncated toward zero; INT64_MIN for NaN and for values outside the 64-bit range (as i686 does).
int64_t TruncateToInt64(double value) noexcept;
// Leading blanks, an optional sign and decimal digits, saturating at the 64-bit limits; 0 when there are none.
int64_t ReadInt64Text(std::u16string_view text) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Internals shared by the library's units
// ---------------------------------------------------------------------------------------------------------------------
namespace detail {
// For tests: the logical bucket count and threshold of an Object's table (0 when it has none), and whether its
// entries are indexed.
int32_t BucketCountOf(const JsonNode* node) noexcept;
int32_t ThresholdOf(const JsonNode* node) noexcept;
bool IsIndexed(const JsonNode* node) noexcept;
}  // namespace detail

}  // namespace xt::json
