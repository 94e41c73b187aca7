/*
 * Carries out path operations on a JSON tree for JsonView, in a form that takes and returns GBK
 * text and one that uses UTF-16. A call widens its path and text arguments, takes the view's lock,
 * resolves the path from the root and hands the node to the node, parser or writer functions.
 * Reading and sorting create nothing on the way; writing, removing, clearing and cloning resolve
 * with FindOrCreateNode, so a path they resolved stays in the tree even when the rest of the call
 * fails. The lock belongs to the view and not to the tree, so threads that share a tree must go
 * through one view or do their own locking.
 */
#include "json/json_view.h"

#include <cstring>
#include <new>
#include <utility>

#include "json/json_parser.h"
#include "json/json_path.h"
#include "json/json_writer.h"
#include "json/node_internals.h"
#include "json/text_conversion.h"

namespace xt::json {

namespace detail {

// The bodies of the path operations, one per pair: each is a template over the form, which decides only how the
// path and the text arguments are widened and how a text result is made.
// A path argument: a T path converted, a W path taken as it is.
class PathArgument : public WideArgument {
 public:
  // The bodies test ok() before they take the lock, so an argument that cannot be widened leaves
  // the tree untouched. A PreparedPath made from path() keeps only a view of the characters, so
  // the argument has to be declared first and outlive it.
  explicit PathArgument(std::string_view gbk) noexcept : WideArgument(gbk) {}
  explicit PathArgument(std::u16string_view wide) noexcept : WideArgument(wide, PathOnly{}) {}
};

// The XT_JP_ macros expand to the parameter lists, so names such as path, key, index, source and
// text that a body uses without declaring them come from there. Changing a name in a macro breaks
// the bodies that read it.
struct ViewOperations {
  using Guard = platform::LockGuard;

  // The branch that does not fit F is discarded at compile time, so each one only has to match the
  // result type of its own form. Callers build the result while the guard is still held, because
  // the view passed in owns no characters.
  template <class F> static Out<F> Output(std::u16string_view wide) noexcept {
    if constexpr (std::is_same_v<F, TForm>) return GbkText(wide);
    else return WideText(wide);
  }
  template <class F> static Out<F> OutputAscii(std::string_view ascii) noexcept {
    if constexpr (std::is_same_v<F, TForm>) return xt::Text(ascii);
    else return WideFromAscii(ascii);
  }

  // Under the lock already: a copy of the source view's root (read without the source's lock), taken before the
  // target path is resolved, so that resolving (which may free nodes) cannot pull the source away from under the
  // copy. Null when the source has no root or the copy fails; *hasRoot tells the two apart.
  static JsonNode* CopySource(JsonView& self, const JsonView& source, bool* hasRoot) noexcept {
    // Both roots are needed for a copy. With a source root but no receiver root the result is null
    // while *hasRoot is true, which callers then treat like a failed copy.
    JsonNode* sourceRoot = source.Root();
    JsonNode* root = self.Root();
    *hasRoot = sourceRoot != nullptr;
    // The copy is made on the receiver's heap: it becomes part of the receiver's tree.
    return (sourceRoot && root) ? CopyNode(sourceRoot, NodeHeap(root)) : nullptr;
  }

  // Moves the content of a detached `donor` into `target` (which keeps its place, key and parent), then frees the
  // donor's empty shell.
  static void AdoptContent(JsonNode* target, JsonNode* donor) noexcept {
    // The donor has to come from the heap of the target's tree, since its content is moved over
    // and not copied. CopySource sees to that by copying onto the heap of the receiver's root.
    BlockCache blocks(NodeHeap(target));
    detail::MoveContent(target, donor, blocks);
  }

  // The key of a node that is a member of an Object, or "" (a root, an Array item, or the empty key).
  static std::u16string_view MemberKey(const JsonNode* node) noexcept {
    // The empty result stands for three cases at once, so a caller cannot use it to tell a member
    // stored under the empty key from a root or an Array item. MergeValue treats all three as
    // having no place to put a replacement.
    return NodeType(NodeParent(node)) == JsonType::Object ? NodeKey(node) : std::u16string_view();
  }

  // Puts a detached node at `index` of an Array (converting the node first): replacing the item there, or padding
  // with Null items up to the index and appending. A padding that fails is taken back.
  static bool PlaceAtIndex(JsonNode* node, int64_t index, JsonNode* item) noexcept {
    // The conversion comes before the index is checked, so a refused index still leaves the node
    // an Array.
    if (NodeType(node) != JsonType::Array && !MakeArray(node)) return false;
    // An Array may have no item storage yet; it is made here so that the steps below can count on
    // it.
    if (node->value.items == nullptr && !MakeArray(node)) return false;
    if (index < 0) return false;
    int64_t count = ChildCount(node);
    if (index < count) return ReplaceItem(node, index, item);
    // The limit counts the Null items needed and not the index itself: with 2 items, index 5 needs
    // 3. It is checked before anything is padded, so one huge index cannot fill the heap.
    if (index - count > kMaxPadding) return false;
    if (index > count) {
      // Padding stops one short of the index, so that the append below lands exactly on it. With 2
      // items and index 5, item 4 is ensured, which fills positions 2 to 4, and the new item
      // becomes number 5.
      if (EnsureItem(node, index - 1) == nullptr) return false;
    }
    // On failure the Null items go again from the end until the old count is reached; the item
    // itself stays with the caller, who frees it.
    if (!AppendItem(node, item)) {
      while (ChildCount(node) > count) RemoveItem(node, ChildCount(node) - 1);
      return false;
    }
    return true;
  }

  // Merges an owned `source` into `target`: Objects member by member (the source's members merged into the target's
  // members of the same key, or added when addMissing), anything else by putting the source in the target's place.
  // Below the top, what is placed is a copy of the source's member (so its numbers carry texts made from their
  // values, "1.5" for a parsed "1.50"); at the top the parsed source itself is placed. Walking the source's members
  // instead of copying them first keeps the merge linear, and the explicit stack keeps the depth of the merged
  // texts off the call stack. The source is freed unless it was placed.
  static bool MergeValue(JsonNode* target, JsonNode* source, bool addMissing) noexcept {
    // One level of the merge: the pair being merged, the position of the next source member to
    // look at, and whether anything below has been merged or added so far. It must stay trivially
    // copyable, because growing the stack moves the frames with memcpy.
    struct Frame {
      JsonNode* target;
      JsonNode* source;  // the top frame's is the owned source, the others' are members inside it
      int32_t next;
      bool result;
    };
    JsonNode* owned = source;
    JsonHeap* heap = NodeHeap(source);
    std::size_t capacity = 16;
    std::size_t count = 0;
    // The stack holds one frame for each level of nesting being worked on, not one for each
    // member, so 16 frames are enough until the texts nest deeper than that.
    auto* frames = static_cast<Frame*>(heap->Alloc(capacity * sizeof(Frame)));
    bool result = false;
    if (frames == nullptr) {
      // The source belongs to this function from the call on, so even this early exit has to free
      // it; callers do not touch it again.
      FreeNode(owned);
      return false;
    }
    frames[count++] = {target, source, 0, false};
    for (;;) {
      Frame& frame = frames[count - 1];
      // Both sides must be Objects to be merged by member. With target {"a":{"x":1}}, source
      // {"a":{"x":2,"y":3}} and addMissing false, the frames for the root and for a are walked, x
      // is replaced by 2 and y is skipped.
      bool objects = NodeType(frame.target) == JsonType::Object && NodeType(frame.source) == JsonType::Object;
      if (!objects) {
        JsonNode* parent = NodeParent(frame.target);
        std::u16string_view targetKey = MemberKey(frame.target);
        result = false;
        // A replacement needs a parent and a key to be put under. For the root or an Array item
        // the merge therefore gives false and leaves the target as it was, unless both sides are
        // Objects.
        if (!targetKey.empty()) {
          // Only the topmost source is detached and can be attached as it stands. A nested one
          // still hangs in the tree under owned, which is freed at the end, so placing it without
          // a copy would leave the target pointing at freed memory.
          JsonNode* placed = frame.source == owned ? owned : CopyNode(frame.source);
          result = placed != nullptr && PutMember(parent, targetKey, placed);
          if (placed == owned) owned = nullptr;  // placed, or freed below by its own failure path
          if (!result) FreeNode(placed);
        }
        // The replaced target node may be gone by now, so its frame is dropped at once. The frame
        // below holds the parent, which is still valid, and walks the source's members, whose
        // positions the replacement does not shift.
        --count;
      } else if (frame.next < ChildCount(frame.source)) {
        // The full qualification is needed because KeyAt inside this struct names the path
        // operation and would hide the node function.
        std::u16string_view key = ::xt::json::KeyAt(frame.source, frame.next);
        JsonNode* member = ItemAt(frame.source, frame.next++);
        JsonNode* existing = GetMember(frame.target, key);
        if (existing == nullptr) {
          // A member the target lacks is passed over without setting the frame's result, so a
          // source that shares no key with the target gives false when addMissing is off.
          if (!addMissing) continue;
          JsonNode* copy = CopyNode(member);
          // PutMember takes over the copy only when it succeeds; after a failure it is still ours
          // to free. Members merged before that point stay merged.
          if (copy == nullptr || !PutMember(frame.target, key, copy)) {
            FreeNode(copy);
            result = false;
            break;
          }
          frame.result = true;
          continue;
        }
        if (count == capacity) {
          // The capacity is compared with SIZE_MAX divided down, so that the doubled size in bytes
          // cannot wrap round to a small allocation.
          auto* bigger = capacity > SIZE_MAX / 2 / sizeof(Frame)
                             ? nullptr
                             : static_cast<Frame*>(heap->Alloc(capacity * 2 * sizeof(Frame)));
          if (bigger == nullptr) {
            result = false;
            break;
          }
          std::memcpy(static_cast<void*>(bigger), frames, count * sizeof(Frame));
          heap->Free(frames, capacity * sizeof(Frame));
          // The reference frame still points into the block just freed and must not be used from
          // here on. That is why its next position was already advanced when the member was read.
          frames = bigger;
          capacity *= 2;
        }
        frames[count++] = {existing, member, 0, false};
        continue;
      } else {
        // The result starts false and turns true only when a member was added or merged, so an
        // empty source Object gives false. In a nested frame such a false ends the whole merge at
        // the check below.
        result = frame.result;
        --count;
      }
      // Hand the finished merge's result to the frame that asked for it; a failure ends the whole merge.
      if (count == 0 || !result) break;
      frames[count - 1].result = result;
    }
    // Every way out of the loop comes through here, with frames and capacity describing the
    // current block. owned is null if the source was placed, so a source that now lives in the
    // target is not freed.
    heap->Free(frames, capacity * sizeof(Frame));
    FreeNode(owned);
    return result;
  }

  // ---------------------------------------------------------------------------------------------------------------
  // Serialising
  // ---------------------------------------------------------------------------------------------------------------
  template <class F> static Out<F> ToText(JsonView& self, XT_JP_TO_TEXT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return {};
    Guard guard(self.lock_);
    JsonNode* node = FindNode(self.Root(), where.path());
    if (node == nullptr) return {};
    if constexpr (std::is_same_v<F, TForm>) {
      return WriteJsonGbk(node, pretty, escape, initialCapacity);
    } else {
      // written holds the characters that view() refers to, so the result has to be made before it
      // goes out of scope. The GBK form needs no such step in between, as its writer returns the
      // final text.
      WrittenText written = WriteJson(node, pretty, escape, initialCapacity);
      return Output<F>(written.view());
    }
  }

  // ---------------------------------------------------------------------------------------------------------------
  // Reading
  // ---------------------------------------------------------------------------------------------------------------
  template <class F> static JsonType TypeAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonType::None;
    PreparedPath prepared(where.path());
    Guard guard(self.lock_);
    return NodeType(prepared.Find(self.Root()));
  }

  template <class F> static JsonView ParentAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonView();
    JsonNode* parent;
    {
      Guard guard(self.lock_);
      // The node is passed on without a test, here and in the other readers, so the node functions
      // called this way have to accept null. The view is built after the inner block, when the
      // lock is free again.
      parent = NodeParent(FindNode(self.Root(), where.path()));
    }
    return JsonView(parent);
  }

  template <class F> static int32_t CountAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return 0;
    Guard guard(self.lock_);
    return ChildCount(FindNode(self.Root(), where.path()));
  }

  template <class F> static JsonView MemberAt(JsonView& self, XT_JP_KEY(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument name(key);
    if (!where.ok() || !name.ok()) return JsonView();
    JsonNode* member;
    {
      Guard guard(self.lock_);
      // Only the path is split into steps. The key goes to GetMember whole, so a dot in it needs
      // no backslash.
      member = GetMember(FindNode(self.Root(), where.path()), name.view());
    }
    return JsonView(member);
  }

  template <class F> static Out<F> KeyAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return {};
    Guard guard(self.lock_);
    return Output<F>(NodeKey(FindNode(self.Root(), where.path())));
  }

  template <class F> static JsonView ChildAt(JsonView& self, XT_JP_INDEX(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonView();
    JsonNode* child;
    {
      Guard guard(self.lock_);
      child = ItemAt(FindNode(self.Root(), where.path()), index);
    }
    return JsonView(child);
  }

  template <class F> static bool ExistsAt(JsonView& self, XT_JP_PATH(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return PathExists(self.Root(), where.path());
  }

  template <class F> static Out<F> LiteralAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return {};
    Guard guard(self.lock_);
    return OutputAscii<F>(NumberText(FindNode(self.Root(), where.path())));
  }

  template <class F> static Out<F> GetTextAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return {};
    PreparedPath prepared(where.path());
    Guard guard(self.lock_);
    JsonNode* node = prepared.Find(self.Root());
    // Only a String gives its own characters; for other types the text comes from NumberText, as
    // it does in LiteralAt, which makes no exception for Strings.
    if (NodeType(node) == JsonType::String) return Output<F>(StringValue(node));
    return OutputAscii<F>(NumberText(node));
  }

  template <class F> static bool GetBoolAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return ReadBool(FindNode(self.Root(), where.path()));
  }

  template <class F> static double GetRealAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    // The fallback value looks just like a stored zero; a caller who must tell them apart has to
    // ask for the type or for existence first.
    if (!where.ok()) return 0.0;
    Guard guard(self.lock_);
    return ReadReal(FindNode(self.Root(), where.path()));
  }

  template <class F> static int64_t GetInt64At(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    // The path of every host call: no allocation (short paths widen on the stack), one hash lookup for a plain key.
    PathArgument where(path);
    if (!where.ok()) return 0;
    PreparedPath prepared(where.path());  // read before the lock: under it, only the lookup
    Guard guard(self.lock_);
    const JsonNode* node = prepared.Find(self.Root());
    // TypeOf takes a reference, so the null test has to come first. A missing node and the other
    // types go through ReadInt64, which does any conversion.
    if (node != nullptr && TypeOf(*node) == JsonType::Integer) return node->value.integer;  // a host's address
    return ReadInt64(node);
  }

  template <class F> static int32_t GetIntAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return 0;
    PreparedPath prepared(where.path());
    Guard guard(self.lock_);
    return ReadInt32(prepared.Find(self.Root()));
  }

  template <class F> static int32_t KeysAt(JsonView& self, XT_JP_KEYS(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return 0;
    // Declared outside the locked block, so that after the swap the caller's old texts are
    // destroyed with the lock already released.
    std::vector<Out<F>> fresh;
    {
      Guard guard(self.lock_);
      JsonNode* node = FindNode(self.Root(), where.path());
      // The caller's list keeps its old content on this return. An Object with a member table but
      // no members goes on instead, and the swap then empties the list; 0 is returned either way.
      if (NodeType(node) != JsonType::Object || node->value.members == nullptr) return 0;
      int32_t count = ChildCount(node);
      try {
        fresh.reserve(static_cast<std::size_t>(count));
        for (int32_t k = 0; k < count; ++k) fresh.push_back(Output<F>(::xt::json::KeyAt(node, k)));
      } catch (const std::bad_alloc&) {
        return 0;  // the caller's list stays as it was
      }
    }
    keys.swap(fresh);
    return static_cast<int32_t>(keys.size());
  }

  template <class F> static int32_t ChildrenAt(JsonView& self, XT_JP_CHILDREN(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return 0;
    std::vector<JsonNode*> nodes;
    {
      Guard guard(self.lock_);
      JsonNode* node = FindNode(self.Root(), where.path());
      int32_t count = ChildCount(node);
      // No children means the caller's list is left as it was and not emptied, so the return value
      // and not the list's size tells whether anything was found.
      if (count == 0) return 0;
      try {
        nodes.reserve(static_cast<std::size_t>(count));
        // Only bare pointers are gathered under the lock. They do not keep the children alive, so
        // the nodes must not be freed by another thread before or while the views are used.
        for (int32_t k = 0; k < count; ++k) nodes.push_back(ItemAt(node, k));
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    // The views are made outside the lock.
    std::vector<JsonView> fresh;
    try {
      fresh.reserve(nodes.size());
      for (JsonNode* child : nodes) fresh.emplace_back(child);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    children.swap(fresh);
    return static_cast<int32_t>(children.size());
  }

  // ---------------------------------------------------------------------------------------------------------------
  // Writing
  // ---------------------------------------------------------------------------------------------------------------
  template <class F> static bool RemoveMemberAt(JsonView& self, XT_JP_KEY(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument name(key);
    if (!where.ok() || !name.ok()) return false;
    Guard guard(self.lock_);
    // The path is created when it is missing, so removing x at a.b from an empty Object leaves
    // {"a":{"b":null}} or more behind, depending on what RemoveMember does with the node it gets.
    return RemoveMember(FindOrCreateNode(self.Root(), where.path()), name.view());
  }

  template <class F> static bool RemoveItemAt(JsonView& self, XT_JP_INDEX(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return RemoveItem(FindOrCreateNode(self.Root(), where.path()), index);
  }

  template <class F> static void ClearAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return;
    Guard guard(self.lock_);
    ClearNode(FindOrCreateNode(self.Root(), where.path()));
  }

  // The node is made on the heap of the view's root, so that it can be attached to that tree. It
  // starts detached and belongs to the caller until an attach succeeds; FreeDetachedNode is the
  // way to drop it. Without a root there is no heap and so no node.
  static JsonNode* CreateNodeFor(JsonView& self, JsonType type) noexcept {
    Guard guard(self.lock_);
    JsonNode* root = self.Root();
    if (root == nullptr) return nullptr;
    JsonHeap* heap = NodeHeap(root);
    switch (type) {
      case JsonType::Null: return NewNode(heap);
      case JsonType::Real: return NewRealNode(heap, 0.0);
      case JsonType::Integer: return NewIntegerNode(heap, 0);
      case JsonType::Boolean: return NewBooleanNode(heap, false);
      case JsonType::String: return NewStringNode(heap, {});
      case JsonType::Array: return NewArrayNode(heap);
      case JsonType::Object: return NewObjectNode(heap);
      // JsonType::None and unknown values make no node, which the caller sees as null just like a
      // failed allocation.
      default: return nullptr;
    }
  }

  // A new node of `type` attached by `attach` to the node the path finds or creates: the view on it, or a view
  // without a root when a step fails (a node made but not attached is freed).
  template <class Attach>
  static JsonView AttachNewAt(JsonView& self, const PathArgument& where, JsonType type, Attach attach) noexcept {
    JsonNode* child;
    {
      Guard guard(self.lock_);
      JsonNode* node = FindOrCreateNode(self.Root(), where.path());
      if (node == nullptr) return JsonView();
      // CreateNode takes lock_ again while the guard above holds it, so the lock has to allow the
      // same thread to enter twice. The path is resolved first, so a type that makes no node still
      // leaves the path created.
      child = self.CreateNode(type);
      if (child == nullptr) return JsonView();
      // An attach function that returns false must not have kept or freed the child, since it is
      // freed here.
      if (!attach(node, child)) {
        FreeNode(child);
        return JsonView();
      }
    }
    return JsonView(child);
  }

  template <class F> static JsonView AddMemberAt(JsonView& self, XT_JP_KEY_TYPE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument name(key);
    if (!where.ok() || !name.ok()) return JsonView();
    // The lambda holds name and the other locals by reference, which works because AttachNewAt
    // calls it before returning and does not store it.
    return AttachNewAt(self, where, type,
                       [&](JsonNode* node, JsonNode* child) { return PutMember(node, name.view(), child); });
  }

  template <class F>
  static JsonView InsertMemberAt(JsonView& self, XT_JP_POSITION_KEY_TYPE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument name(key);
    if (!where.ok() || !name.ok()) return JsonView();
    return AttachNewAt(self, where, type, [&](JsonNode* node, JsonNode* child) {
      return InsertMember(node, position, name.view(), child);
    });
  }

  template <class F> static JsonView AppendNewAt(JsonView& self, XT_JP_TYPE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonView();
    return AttachNewAt(self, where, type, [](JsonNode* node, JsonNode* child) { return AppendItem(node, child); });
  }

  template <class F> static JsonView InsertNewAt(JsonView& self, XT_JP_INDEX_TYPE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonView();
    return AttachNewAt(self, where, type,
                       [&](JsonNode* node, JsonNode* child) { return InsertItem(node, index, child); });
  }

  // A source without a root gives false before the target is touched. A path that yields no node
  // gives true, where PutMemberCopyAt gives false, and a failed copy gives false only after the
  // path has been resolved and possibly created.
  template <class F> static bool SetMemberCopyAt(JsonView& self, XT_JP_KEY_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument name(key);
    if (!where.ok() || !name.ok()) return false;
    Guard guard(self.lock_);
    bool hasRoot;
    JsonNode* copy = CopySource(self, source, &hasRoot);
    if (!hasRoot) return false;
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr) {
      FreeNode(copy);
      return true;  // nothing changed
    }
    if (copy == nullptr) return false;
    if (!PutMember(node, name.view(), copy)) {
      FreeNode(copy);
      return false;
    }
    return true;
  }

  // Unlike SetMemberCopyAt this does not look at hasRoot: a source without a root still has the
  // target path created and then gives false, through the test for a null copy.
  template <class F> static bool PutMemberCopyAt(JsonView& self, XT_JP_KEY_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument name(key);
    if (!where.ok() || !name.ok()) return false;
    Guard guard(self.lock_);
    bool hasRoot;
    JsonNode* copy = CopySource(self, source, &hasRoot);
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr || copy == nullptr) {
      FreeNode(copy);
      return false;
    }
    if (!PutMember(node, name.view(), copy)) {
      FreeNode(copy);
      return false;
    }
    return true;
  }

  // The results follow SetMemberCopyAt: true when the path yields no node, false for a source
  // without a root or a failed copy.
  template <class F> static bool AppendCopyAt(JsonView& self, XT_JP_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    bool hasRoot;
    JsonNode* copy = CopySource(self, source, &hasRoot);
    if (!hasRoot) return false;
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr) {
      FreeNode(copy);
      return true;  // nothing changed
    }
    if (copy == nullptr) return false;
    if (!AppendItem(node, copy)) {
      FreeNode(copy);
      return false;
    }
    return true;
  }

  template <class F> static bool SetItemCopyAt(JsonView& self, XT_JP_INDEX_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    bool hasRoot;
    JsonNode* copy = CopySource(self, source, &hasRoot);
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr || copy == nullptr) {
      FreeNode(copy);
      return false;
    }
    // A negative index is refused here and does not mean the end of the Array, as -1 does inside a
    // path. The copy is freed by this body because PlaceAtIndex leaves it alone on failure.
    if (!PlaceAtIndex(node, index, copy)) {
      FreeNode(copy);
      return false;
    }
    return true;
  }

  template <class F> static JsonView MakePathAt(JsonView& self, XT_JP_PATH(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonView();
    JsonNode* node;
    {
      Guard guard(self.lock_);
      node = FindOrCreateNode(self.Root(), where.path());
    }
    // A null node gives a view without a root, which is how the caller sees that the path could
    // not be made.
    return JsonView(node);
  }

  template <class F> static bool MakeObjectAt(JsonView& self, XT_JP_BUCKETS(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return MakeObject(FindOrCreateNode(self.Root(), where.path()), bucketCount);
  }

  template <class F> static bool MakeArrayAt(JsonView& self, XT_JP_CAPACITY(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return MakeArray(FindOrCreateNode(self.Root(), where.path()), capacity);
  }

  template <class F> static bool SetTextAt(JsonView& self, XT_JP_TEXT_VALUE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument text(value);
    if (!where.ok() || !text.ok()) return false;
    Guard guard(self.lock_);
    // The value was widened before the lock and before the path was resolved, so a text that
    // cannot be converted creates no nodes.
    return SetString(FindOrCreateNode(self.Root(), where.path()), text.view());
  }

  template <class F> static bool SetNullAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return SetNull(FindOrCreateNode(self.Root(), where.path()));
  }

  template <class F> static bool SetBoolAt(JsonView& self, XT_JP_BOOL_VALUE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return SetBoolean(FindOrCreateNode(self.Root(), where.path()), value);
  }

  template <class F> static bool SetRealAt(JsonView& self, XT_JP_REAL_VALUE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return SetReal(FindOrCreateNode(self.Root(), where.path()), value);
  }

  template <class F> static bool SetInt64At(JsonView& self, XT_JP_INT64_VALUE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return SetInteger(FindOrCreateNode(self.Root(), where.path()), value);
  }

  template <class F> static bool SetIntAt(JsonView& self, XT_JP_INT32_VALUE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return SetInteger(FindOrCreateNode(self.Root(), where.path()), static_cast<int64_t>(value));
  }

  template <class F> static bool ParseIntoAt(JsonView& self, XT_JP_PARSE_INTO(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument json(text);
    if (!where.ok() || !json.ok()) return false;
    Guard guard(self.lock_);
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr) return false;
    // The text is parsed straight into the target node, so unlike MergeTextAt there is no separate
    // tree that could be thrown away when parsing fails.
    return ParseJson(node, json.ParseInput(), options, nullptr) == kParseOk;
  }

  template <class F> static bool AssignAt(JsonView& self, XT_JP_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    bool hasRoot;
    JsonNode* copy = CopySource(self, source, &hasRoot);
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr || copy == nullptr) {
      FreeNode(copy);
      return false;
    }
    // Moving the content instead of replacing the node lets the path name the root too: the root
    // keeps its address, and views that point at it stay valid.
    AdoptContent(node, copy);
    return true;
  }

  template <class F> static JsonView CloneAt(JsonView& self, XT_JP_PATH_OPT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return JsonView();
    JsonNode* copy;
    {
      Guard guard(self.lock_);
      // A missing path is created in this view's tree before it is copied. Cloning a.b from an
      // empty Object leaves {"a":{"b":null}} behind and gives a clone that is Null.
      copy = CopyNode(FindOrCreateNode(self.Root(), where.path()));
    }
    JsonView clone(copy);
    // Ownership is recorded here, so the clone's destructor frees the copy. If the return moves
    // the view, the move constructor hands owned_ on, and the copy is still freed only once.
    clone.owned_ = copy;
    return clone;
  }

  template <class F> static bool SortMembersAt(JsonView& self, XT_JP_SORT_MEMBERS(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    return SortMembersByKey(FindNode(self.Root(), where.path()), descending, ignoreCase);
  }

  template <class F> static void SortAt(JsonView& self, XT_JP_SORT(F, XT_JSON_NO_DEFAULT)) noexcept {
    (void)secondValue;  // accepted for the table's shape; it has no effect
    PathArgument where(path);
    // Without a compare function nothing is locked or sorted. The function runs with the lock
    // held, so it must not wait for another thread that needs this view.
    if (!where.ok() || compare == nullptr) return;
    Guard guard(self.lock_);
    SortChildren(FindNode(self.Root(), where.path()), compare, userValue);
  }

  template <class F> static bool MergeTextAt(JsonView& self, XT_JP_MERGE_TEXT(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    WideArgument json(text);
    if (!where.ok() || !json.ok()) return false;
    Guard guard(self.lock_);
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    if (node == nullptr) return false;
    // The text goes into a detached tree first, so a syntax error leaves the target's content as
    // it was. It is made on the target's heap because MergeValue may attach it without copying.
    JsonNode* parsed = NewObjectNode(NodeHeap(node));
    if (parsed == nullptr) return false;
    if (ParseJson(parsed, json.ParseInput(), options, nullptr) != kParseOk) {
      FreeNode(parsed);
      return false;
    }
    // MergeValue owns parsed from here and frees or places it whatever the result. A path that was
    // just created holds Null, so under a non-empty key the parsed value is placed whole, even
    // when addMissing is false.
    return MergeValue(node, parsed, addMissing);
  }

  template <class F> static bool MergeMembersAt(JsonView& self, XT_JP_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    JsonNode* sourceRoot = source.Root();
    // These facts are read before the target path is resolved, because resolving can free the
    // source when it lies inside the target's tree. After that, sourceRoot must not be followed.
    bool sourceIsObject = NodeType(sourceRoot) == JsonType::Object;
    bool sourceHasMembers = sourceIsObject && sourceRoot->value.members != nullptr;
    JsonNode* copy = (sourceHasMembers && self.Root()) ? CopyNode(sourceRoot, NodeHeap(self.Root())) : nullptr;
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    // The order of the tests matters: the source's type is checked before MakeObject, so that a
    // source of another type does not wipe the node. An Object without a member table still gets
    // the node converted before the result turns false.
    bool ok = node != nullptr && sourceIsObject && (NodeType(node) == JsonType::Object || MakeObject(node)) &&
              node->value.members != nullptr && sourceHasMembers && copy != nullptr;
    for (int32_t k = 0, n = ok ? ChildCount(copy) : 0; k < n && ok; ++k) {
      // Each member is copied once more because copy keeps its own children and is freed whole
      // below. Members put before a failure stay in the target.
      JsonNode* placed = CopyNode(ItemAt(copy, k));
      ok = placed != nullptr && PutMember(node, ::xt::json::KeyAt(copy, k), placed);
      if (!ok) FreeNode(placed);
    }
    FreeNode(copy);
    return ok;
  }

  template <class F> static bool AppendItemsAt(JsonView& self, XT_JP_SOURCE(F, XT_JSON_NO_DEFAULT)) noexcept {
    PathArgument where(path);
    if (!where.ok()) return false;
    Guard guard(self.lock_);
    JsonNode* sourceRoot = source.Root();
    bool sourceIsArray = NodeType(sourceRoot) == JsonType::Array;
    bool sourceHasItems = sourceIsArray && sourceRoot->value.items != nullptr;
    JsonNode* copy = (sourceHasItems && self.Root()) ? CopyNode(sourceRoot, NodeHeap(self.Root())) : nullptr;
    JsonNode* node = FindOrCreateNode(self.Root(), where.path());
    // As in MergeMembersAt, the source's type is tested before MakeArray can throw away what the
    // node held.
    bool ok = node != nullptr && sourceIsArray && (NodeType(node) == JsonType::Array || MakeArray(node)) &&
              sourceHasItems && copy != nullptr;
    // The source was copied whole before the target was resolved, so a source inside the target (or the target
    // itself) is read once, as it was: the loop ends.
    for (int32_t k = 0, n = ok ? ChildCount(copy) : 0; k < n && ok; ++k) {
      JsonNode* item = ItemAt(copy, k);
      // The item stays part of copy, so what is appended has to be a second copy. Appending [1,2]
      // to itself takes 2 as the count up front and ends as [1,2,1,2].
      JsonNode* placed = CopyNode(item);
      ok = placed != nullptr && AppendItem(node, placed);
      if (!ok) FreeNode(placed);
    }
    FreeNode(copy);
    return ok;
  }
};

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// The generated operations: both forms of every row call the row's one body.
// ---------------------------------------------------------------------------------------------------------------------
#define XT_JSON_DEFINE_FORM(form, name, suffix, result, params, args)                                   \
  detail::result<detail::form> JsonView::name##suffix(params(detail::form, XT_JSON_NO_DEFAULT)) noexcept { \
    return detail::ViewOperations::name<detail::form>(*this, args());                                      \
  }
// The first use passes an empty suffix, so the name is pasted unchanged; the second adds W. A row
// named GetIntAt thus defines GetIntAt and GetIntAtW, which both call ViewOperations::GetIntAt.
// The order column plays no part here.
#define XT_JSON_DEFINE(order, name, result, params, args)  \
  XT_JSON_DEFINE_FORM(TForm, name, , result, params, args) \
  XT_JSON_DEFINE_FORM(WForm, name, W, result, params, args)

// The row lists supply the signatures and the argument lists, so a new operation needs a row there
// and a body of the same name in ViewOperations.
XT_JSON_VIEW_OPERATIONS_1(XT_JSON_DEFINE)
XT_JSON_VIEW_OPERATIONS_2(XT_JSON_DEFINE)

#undef XT_JSON_DEFINE
#undef XT_JSON_DEFINE_FORM

JsonNode* JsonView::CreateNode(JsonType type) noexcept { return detail::ViewOperations::CreateNodeFor(*this, type); }

// Meant for nodes from CreateNode that were not attached; an attached node has a parent and is
// left alone. The root of a tree has no parent either and would be freed with all its content, so
// it must not be passed. No lock is taken.
void JsonView::FreeDetachedNode(JsonNode* node) noexcept {
  if (node != nullptr && NodeParent(node) == nullptr) FreeNode(node);
}

// ---------------------------------------------------------------------------------------------------------------------
// Construction, lock and root
// ---------------------------------------------------------------------------------------------------------------------
JsonView::JsonView(const JsonView& other) noexcept
    : root_(other.Root()), lockReady_(other.lockReady_.load(std::memory_order_relaxed)) {}

// The moved-from view keeps its root but no longer owns it, so it must not be used once this view
// has freed the tree. The lock itself is not moved; only the flag is copied.
JsonView::JsonView(JsonView&& other) noexcept
    : root_(other.Root()),
      owned_(std::exchange(other.owned_, nullptr)),
      lockReady_(other.lockReady_.load(std::memory_order_relaxed)) {}

// The result only looks at the other view's tree and owns nothing, so the other view has to
// outlive its use if it owns that tree.
JsonView& JsonView::operator=(const JsonView& other) noexcept {
  if (this == &other) return *this;
  JsonNode* root = other.Root();
  JsonNode* oldOwned = owned_;
  {
    platform::LockGuard guard(lock_);
    root_.store(root, std::memory_order_relaxed);
    owned_ = nullptr;
    lockReady_.store(other.lockReady_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  // Freed after the lock is released. The comparison keeps a tree alive that the new root points
  // at, as when a clone is assigned from a plain view on itself.
  if (oldOwned != root) FreeNode(oldOwned);
  return *this;
}

JsonView& JsonView::operator=(JsonView&& other) noexcept {
  if (this == &other) return *this;
  JsonNode* root = other.Root();
  // Clearing the other view's owned_ before storing it here makes sure that only one of the two
  // destructors frees the tree.
  JsonNode* owned = std::exchange(other.owned_, nullptr);
  JsonNode* oldOwned = owned_;
  {
    platform::LockGuard guard(lock_);
    root_.store(root, std::memory_order_relaxed);
    owned_ = owned;
    lockReady_.store(other.lockReady_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  if (oldOwned != owned) FreeNode(oldOwned);
  return *this;
}

// Only a tree the view owns goes with it, such as one from CloneAt. A root given through SetRoot
// is left to whoever made it.
JsonView::~JsonView() { FreeNode(owned_); }

// The exchange changes 0 to 1 and leaves a flag that is already set as it is, so repeated calls do
// no harm. The operations lock lock_ without asking this flag; it only informs callers.
JsonLockRecord JsonView::InitLock() noexcept {
  int32_t expected = 0;
  lockReady_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
  return GetLockRecord();
}

// Only the flag is cleared. lock_ itself lives as long as the view, and later operations go on
// using it.
void JsonView::DeleteLock() noexcept { lockReady_.store(0, std::memory_order_release); }

// The record points at the lock inside this view, so it must not be kept after the view is gone,
// and a copied or moved view needs a record of its own.
JsonLockRecord JsonView::GetLockRecord() noexcept {
  return JsonLockRecord{lockReady_.load(std::memory_order_acquire), &lock_};
}

int32_t JsonView::IsLockReady() noexcept { return lockReady_.load(std::memory_order_acquire); }

bool JsonView::HasRoot() noexcept { return Root() != nullptr; }

JsonNode* JsonView::GetRoot() noexcept { return Root(); }

// Neither frees the old root nor touches owned_: a view from CloneAt still frees its clone on
// destruction, and the new node is not owned. The store is atomic because Root() is also read
// without this lock, as CopySource does with its source.
void JsonView::SetRoot(JsonNode* node) noexcept {
  platform::LockGuard guard(lock_);
  root_.store(node, std::memory_order_relaxed);
}

}  // namespace xt::json
