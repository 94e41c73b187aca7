// SharedText: a Text that one thread may replace while others read it, such as the plugin data directory, which
// OnEnable replaces while responders on other host threads are reading it.
//
// A reader takes a Handle: a counted reference to the value current at that moment, valid for as long as the handle
// lives, whatever replacements happen meanwhile. Replacing publishes a new value and drops the old one's reference;
// the old value is freed when the last handle on it goes. Taking and replacing hold a short lock (no allocation,
// no call out) only to exchange the reference. Thread-safe; not copyable.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/recursive_lock.h"
#include "platform/text.h"

namespace xt::bot {

class SharedText {
  struct Node {
    std::atomic<int32_t> references{1};
    Text value;
  };

 public:
  class Handle {
   public:
    Handle() noexcept = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    ~Handle() { Drop(node_); }
    // The value; the empty Text when none was ever set ("absent" and empty read alike).
    const Text& value() const noexcept;
    // False when no value was ever set (or the last one could not be allocated).
    bool present() const noexcept { return node_ != nullptr; }

   private:
    friend class SharedText;
    explicit Handle(Node* node) noexcept : node_(node) {}
    Node* node_ = nullptr;
  };

  SharedText() noexcept = default;
  ~SharedText();
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  // The current value.
  Handle Get() const noexcept;
  // Publishes `value` (moved in). When memory for it runs out, the value becomes absent.
  void Set(Text value) noexcept;
  // Drops the value: absent from now on.
  void Clear() noexcept;

 private:
  static void Drop(Node* node) noexcept;
  void Exchange(Node* node) noexcept;

  mutable platform::RecursiveLock lock_;
  Node* node_ = nullptr;
};

}  // namespace xt::bot
