// JsonView: a locked handle on one node of a JSON tree, with every operation that reads or changes the tree through
// a JsonPath.
//
// Two forms of every path operation: the T form takes paths, keys and texts in code page 936 (std::string_view,
// read up to the first zero byte) and returns xt::Text; its twin, named with a final W, takes UTF-16
// (std::u16string_view, read up to the first zero character) and returns WideText. An empty path addresses the
// view's own node. "Find" operations never change the tree; "make" operations create what the path lacks (and turn
// nodes that are in the way into the container the path needs), even when they then fail.
//
// Ownership: every Text, WideText and JsonView an operation returns belongs to the caller. A returned JsonView points
// into the same tree and never frees it (except the view CloneAt returns, which owns its copy). A view is valid only
// while the node it stands on is alive: after its document is closed or destroyed, or its node is removed, using it
// is an error (docs/json.md).
//
// Threads: each object has its own recursive lock, created with it and destroyed with it; every operation holds it
// for its whole access to the tree, so one object may be used from many threads. A view locks only its own lock:
// operations through a view are not serialised against operations through its document. Operations that take a
// source view read the source without the source's lock; the source must not change meanwhile.
//
// Failures are results (false, 0, JsonType::None, the empty text, a view without a root); nothing throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/json_node.h"
#include "json/wide_text.h"
#include "platform/recursive_lock.h"
#include "platform/text.h"

namespace xt::json {

class JsonView;

namespace detail {
// The two forms of the path operations, and the result types that depend on them.
struct TForm {
  using Str = std::string_view;
  using Out = xt::Text;
};
struct WForm {
  using Str = std::u16string_view;
  using Out = WideText;
};
template <class F> using Str = typename F::Str;
template <class F> using Out = typename F::Out;
template <class F> using Bool = bool;
template <class F> using Int32 = int32_t;
template <class F> using Int64 = int64_t;
template <class F> using Real = double;
template <class F> using Type = JsonType;
template <class F> using View = JsonView;
template <class F> using Void = void;
struct ViewOperations;
}  // namespace detail

// What InitLock and GetLockRecord report about the lock. A plain value: nothing to release.
struct JsonLockRecord {
  int32_t ready;     // the lockReady flag at the time of the call
  const void* lock;  // identity of the object's lock
};

// ---------------------------------------------------------------------------------------------------------------------
// The operation table
// ---------------------------------------------------------------------------------------------------------------------
// One row per operation pair: X(order, name, result, parameters, arguments). `order` is TW (the T form comes first in
// the virtual table) or WT. `parameters(F, D)` spells the parameter list for form F, with D(x) giving the default x;
// `arguments()` names them. Both forms of every operation are generated from its row, and each pair shares one body
// (json_view.cpp), so the twins cannot drift.

#define XT_JSON_DEFAULT(x) = x
#define XT_JSON_NO_DEFAULT(x)

#define XT_JP_PATH_OPT(F, D) ::xt::json::detail::Str<F> path D({})
#define XT_JA_PATH() path
#define XT_JP_PATH(F, D) ::xt::json::detail::Str<F> path
#define XT_JP_TO_TEXT(F, D) \
  ::xt::json::detail::Str<F> path D({}), bool pretty D(false), bool escape D(true), int32_t initialCapacity D(1024)
#define XT_JA_TO_TEXT() path, pretty, escape, initialCapacity
#define XT_JP_KEY(F, D) ::xt::json::detail::Str<F> path, ::xt::json::detail::Str<F> key
#define XT_JA_KEY() path, key
#define XT_JP_INDEX(F, D) ::xt::json::detail::Str<F> path, int32_t index
#define XT_JA_INDEX() path, index
#define XT_JP_KEY_TYPE(F, D) \
  ::xt::json::detail::Str<F> path, ::xt::json::detail::Str<F> key, JsonType type D(JsonType::Null)
#define XT_JA_KEY_TYPE() path, key, type
#define XT_JP_KEY_SOURCE(F, D) ::xt::json::detail::Str<F> path, ::xt::json::detail::Str<F> key, const JsonView& source
#define XT_JA_KEY_SOURCE() path, key, source
#define XT_JP_POSITION_KEY_TYPE(F, D) \
  ::xt::json::detail::Str<F> path, int32_t position, ::xt::json::detail::Str<F> key, JsonType type D(JsonType::Null)
#define XT_JA_POSITION_KEY_TYPE() path, position, key, type
#define XT_JP_TYPE(F, D) ::xt::json::detail::Str<F> path D({}), JsonType type D(JsonType::Null)
#define XT_JA_TYPE() path, type
#define XT_JP_SOURCE(F, D) ::xt::json::detail::Str<F> path, const JsonView& source
#define XT_JA_SOURCE() path, source
#define XT_JP_INDEX_TYPE(F, D) ::xt::json::detail::Str<F> path, int32_t index, JsonType type D(JsonType::Null)
#define XT_JA_INDEX_TYPE() path, index, type
#define XT_JP_INDEX_SOURCE(F, D) ::xt::json::detail::Str<F> path, int32_t index, const JsonView& source
#define XT_JA_INDEX_SOURCE() path, index, source
#define XT_JP_BUCKETS(F, D) ::xt::json::detail::Str<F> path D({}), int32_t bucketCount D(11)
#define XT_JA_BUCKETS() path, bucketCount
#define XT_JP_CAPACITY(F, D) ::xt::json::detail::Str<F> path D({}), int32_t capacity D(8)
#define XT_JA_CAPACITY() path, capacity
#define XT_JP_TEXT_VALUE(F, D) ::xt::json::detail::Str<F> path, ::xt::json::detail::Str<F> value
#define XT_JP_BOOL_VALUE(F, D) ::xt::json::detail::Str<F> path, bool value
#define XT_JP_REAL_VALUE(F, D) ::xt::json::detail::Str<F> path, double value
#define XT_JP_INT64_VALUE(F, D) ::xt::json::detail::Str<F> path, int64_t value
#define XT_JP_INT32_VALUE(F, D) ::xt::json::detail::Str<F> path, int32_t value
#define XT_JA_VALUE() path, value
#define XT_JP_PARSE_INTO(F, D) ::xt::json::detail::Str<F> path, ::xt::json::detail::Str<F> text, int32_t options D(1)
#define XT_JA_PARSE_INTO() path, text, options
#define XT_JP_KEYS(F, D) ::xt::json::detail::Str<F> path, std::vector<::xt::json::detail::Out<F>>& keys
#define XT_JA_KEYS() path, keys
#define XT_JP_CHILDREN(F, D) ::xt::json::detail::Str<F> path, std::vector<JsonView>& children
#define XT_JA_CHILDREN() path, children
#define XT_JP_SORT_MEMBERS(F, D) \
  ::xt::json::detail::Str<F> path D({}), bool descending D(false), bool ignoreCase D(false)
#define XT_JA_SORT_MEMBERS() path, descending, ignoreCase
#define XT_JP_SORT(F, D) \
  ::xt::json::detail::Str<F> path, CompareRoutine compare, int32_t userValue D(0), int32_t secondValue D(0)
#define XT_JA_SORT() path, compare, userValue, secondValue
#define XT_JP_MERGE_TEXT(F, D) \
  ::xt::json::detail::Str<F> path, ::xt::json::detail::Str<F> text, int32_t options D(1), bool addMissing D(false)
#define XT_JA_MERGE_TEXT() path, text, options, addMissing

// Rows before CreateNode.
#define XT_JSON_VIEW_OPERATIONS_1(X)                                 \
  X(WT, ToText, Out, XT_JP_TO_TEXT, XT_JA_TO_TEXT)                   \
  X(TW, TypeAt, Type, XT_JP_PATH_OPT, XT_JA_PATH)                    \
  X(TW, ParentAt, View, XT_JP_PATH_OPT, XT_JA_PATH)                  \
  X(TW, CountAt, Int32, XT_JP_PATH_OPT, XT_JA_PATH)                  \
  X(WT, RemoveMemberAt, Bool, XT_JP_KEY, XT_JA_KEY)                  \
  X(TW, RemoveItemAt, Bool, XT_JP_INDEX, XT_JA_INDEX)                \
  X(TW, ClearAt, Void, XT_JP_PATH_OPT, XT_JA_PATH)

// Rows after CreateNode.
#define XT_JSON_VIEW_OPERATIONS_2(X)                                          \
  X(TW, AddMemberAt, View, XT_JP_KEY_TYPE, XT_JA_KEY_TYPE)                    \
  X(TW, SetMemberCopyAt, Bool, XT_JP_KEY_SOURCE, XT_JA_KEY_SOURCE)            \
  X(WT, InsertMemberAt, View, XT_JP_POSITION_KEY_TYPE, XT_JA_POSITION_KEY_TYPE) \
  X(TW, PutMemberCopyAt, Bool, XT_JP_KEY_SOURCE, XT_JA_KEY_SOURCE)            \
  X(TW, MemberAt, View, XT_JP_KEY, XT_JA_KEY)                                 \
  X(WT, KeyAt, Out, XT_JP_PATH_OPT, XT_JA_PATH)                               \
  X(TW, AppendNewAt, View, XT_JP_TYPE, XT_JA_TYPE)                            \
  X(TW, AppendCopyAt, Bool, XT_JP_SOURCE, XT_JA_SOURCE)                       \
  X(TW, InsertNewAt, View, XT_JP_INDEX_TYPE, XT_JA_INDEX_TYPE)                \
  X(TW, ChildAt, View, XT_JP_INDEX, XT_JA_INDEX)                              \
  X(TW, SetItemCopyAt, Bool, XT_JP_INDEX_SOURCE, XT_JA_INDEX_SOURCE)          \
  X(WT, ExistsAt, Bool, XT_JP_PATH, XT_JA_PATH)                               \
  X(TW, MakePathAt, View, XT_JP_PATH, XT_JA_PATH)                             \
  X(TW, MakeObjectAt, Bool, XT_JP_BUCKETS, XT_JA_BUCKETS)                     \
  X(TW, MakeArrayAt, Bool, XT_JP_CAPACITY, XT_JA_CAPACITY)                    \
  X(TW, SetTextAt, Bool, XT_JP_TEXT_VALUE, XT_JA_VALUE)                       \
  X(WT, SetNullAt, Bool, XT_JP_PATH_OPT, XT_JA_PATH)                          \
  X(WT, SetBoolAt, Bool, XT_JP_BOOL_VALUE, XT_JA_VALUE)                       \
  X(WT, SetRealAt, Bool, XT_JP_REAL_VALUE, XT_JA_VALUE)                       \
  X(WT, SetInt64At, Bool, XT_JP_INT64_VALUE, XT_JA_VALUE)                     \
  X(WT, SetIntAt, Bool, XT_JP_INT32_VALUE, XT_JA_VALUE)                       \
  X(TW, ParseIntoAt, Bool, XT_JP_PARSE_INTO, XT_JA_PARSE_INTO)                \
  X(TW, AssignAt, Bool, XT_JP_SOURCE, XT_JA_SOURCE)                           \
  X(TW, LiteralAt, Out, XT_JP_PATH_OPT, XT_JA_PATH)                           \
  X(TW, GetTextAt, Out, XT_JP_PATH_OPT, XT_JA_PATH)                           \
  X(WT, GetBoolAt, Bool, XT_JP_PATH_OPT, XT_JA_PATH)                          \
  X(WT, GetRealAt, Real, XT_JP_PATH_OPT, XT_JA_PATH)                          \
  X(WT, GetInt64At, Int64, XT_JP_PATH_OPT, XT_JA_PATH)                        \
  X(WT, GetIntAt, Int32, XT_JP_PATH_OPT, XT_JA_PATH)                          \
  X(WT, KeysAt, Int32, XT_JP_KEYS, XT_JA_KEYS)                                \
  X(WT, ChildrenAt, Int32, XT_JP_CHILDREN, XT_JA_CHILDREN)                    \
  X(WT, CloneAt, View, XT_JP_PATH_OPT, XT_JA_PATH)                            \
  X(WT, SortMembersAt, Bool, XT_JP_SORT_MEMBERS, XT_JA_SORT_MEMBERS)          \
  X(WT, SortAt, Void, XT_JP_SORT, XT_JA_SORT)                                 \
  X(WT, MergeTextAt, Bool, XT_JP_MERGE_TEXT, XT_JA_MERGE_TEXT)                \
  X(TW, MergeMembersAt, Bool, XT_JP_SOURCE, XT_JA_SOURCE)                     \
  X(TW, AppendItemsAt, Bool, XT_JP_SOURCE, XT_JA_SOURCE)

// Declares one form of a row.
#define XT_JSON_DECLARE_T(name, result, params) \
  virtual ::xt::json::detail::result<::xt::json::detail::TForm> name(params(::xt::json::detail::TForm, XT_JSON_DEFAULT)) noexcept;
#define XT_JSON_DECLARE_W(name, result, params) \
  virtual ::xt::json::detail::result<::xt::json::detail::WForm> name##W(params(::xt::json::detail::WForm, XT_JSON_DEFAULT)) noexcept;
#define XT_JSON_DECLARE_TW(name, result, params) XT_JSON_DECLARE_T(name, result, params) XT_JSON_DECLARE_W(name, result, params)
#define XT_JSON_DECLARE_WT(name, result, params) XT_JSON_DECLARE_W(name, result, params) XT_JSON_DECLARE_T(name, result, params)
#define XT_JSON_DECLARE(order, name, result, params, args) XT_JSON_DECLARE_##order(name, result, params)

// ---------------------------------------------------------------------------------------------------------------------
// JsonView
// ---------------------------------------------------------------------------------------------------------------------
// Aligned to a cache line, so that the lock and the root it guards sit in one line of their own: the lock of a
// document that many threads read (HostApi's description) then never spans two lines nor shares one with whatever
// lies next to the object.
class alignas(64) JsonView {
 public:
  // A view without a root.
  JsonView() noexcept = default;
  // A view on `root` (null gives a view without a root). The view does not own the node.
  explicit JsonView(JsonNode* root) noexcept : root_(root) {}
  // The same node and the same lockReady flag, with a lock of its own; never owns (the copy of a CloneAt view
  // points at the clone while the original lives).
  JsonView(const JsonView& other) noexcept;
  // Takes over the node and, for a CloneAt view, the ownership of the clone.
  JsonView(JsonView&& other) noexcept;
  // Assignment keeps this object's lock; a clone this view owned is freed first.
  JsonView& operator=(const JsonView& other) noexcept;
  JsonView& operator=(JsonView&& other) noexcept;
  // Frees the clone the view owns (CloneAt), nothing else: the tree it points into is not touched.
  virtual ~JsonView();

  // -------------------------------------------------------------------------------------------------------------
  // Lock and root (thread-safe)
  // -------------------------------------------------------------------------------------------------------------
  // The lock exists for the object's whole life; lockReady is a reported flag: InitLock sets it, DeleteLock (and a
  // document's Close) clear it. Operations lock normally whatever the flag says.
  virtual JsonLockRecord InitLock() noexcept;
  virtual void DeleteLock() noexcept;
  virtual JsonLockRecord GetLockRecord() noexcept;
  virtual int32_t IsLockReady() noexcept;
  // Without the lock.
  virtual bool HasRoot() noexcept;
  virtual JsonNode* GetRoot() noexcept;
  // Under the lock: the view stands on `node` from now on. The node it stood on is not freed; a clone the view
  // owns stays owned and is freed when the view is destroyed.
  virtual void SetRoot(JsonNode* node) noexcept;

  // -------------------------------------------------------------------------------------------------------------
  // Path operations (thread-safe; see docs/json.md for each)
  // -------------------------------------------------------------------------------------------------------------
  XT_JSON_VIEW_OPERATIONS_1(XT_JSON_DECLARE)
  // A detached node of the type on the root's heap, owned by the caller until a tree takes it; free an unplaced one
  // with FreeDetachedNode. Null for a type outside 0..6, without a root, or on allocation failure.
  virtual JsonNode* CreateNode(JsonType type) noexcept;
  XT_JSON_VIEW_OPERATIONS_2(XT_JSON_DECLARE)

  // Frees a node made by CreateNode that no tree holds (one with a parent is left alone). Null is ignored.
  static void FreeDetachedNode(JsonNode* node) noexcept;

 protected:
  friend struct detail::ViewOperations;
  JsonNode* Root() const noexcept { return root_.load(std::memory_order_relaxed); }

  std::atomic<JsonNode*> root_{nullptr};
  JsonNode* owned_ = nullptr;  // the detached copy a CloneAt view owns
  platform::RecursiveLock lock_;
  std::atomic<int32_t> lockReady_{0};
};

}  // namespace xt::json
