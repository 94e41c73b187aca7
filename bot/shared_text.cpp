/*
 * Swaps a counted node under a lock; whichever of the owner and its handles drops the last
 * reference deletes the node.
 */
#include "bot/shared_text.h"

#include <new>
#include <utility>

namespace xt::bot {

const Text& SharedText::Handle::value() const noexcept {
  static const Text empty;
  return node_ != nullptr ? node_->value : empty;
}

SharedText::~SharedText() { Drop(node_); }

SharedText::Handle SharedText::Get() const noexcept {
  platform::LockGuard guard(lock_);
  // Counted under the lock: otherwise Exchange could drop the last reference between the read of
  // node_ and this increment.
  if (node_ != nullptr) node_->references.fetch_add(1, std::memory_order_relaxed);
  return Handle(node_);
}

void SharedText::Set(Text value) noexcept {
  // A new node's count of 1 is the SharedText's own reference.
  Node* node = new (std::nothrow) Node;
  if (node != nullptr) node->value = std::move(value);
  Exchange(node);
}

void SharedText::Clear() noexcept { Exchange(nullptr); }

void SharedText::Exchange(Node* node) noexcept {
  Node* old = nullptr;
  {
    platform::LockGuard guard(lock_);
    old = node_;
    node_ = node;
  }
  Drop(old);  // outside the lock: freeing takes no lock of ours
}

void SharedText::Drop(Node* node) noexcept {
  if (node != nullptr && node->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node;
}

}  // namespace xt::bot
