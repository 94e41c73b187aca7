// Arena: the memory of one parsed tree, taken from the JsonHeap in chunks, handed out by moving a pointer, and given
// back whole.
//
// A parse of more than a few hundred characters takes its nodes, keys, texts, lists and tables from an arena rather
// than from the pools. The parse's target records the arena (it owns it), and freeing that node's content returns
// every chunk at once, without visiting the nodes, as long as nothing changed the tree after the parse. An edit may
// link blocks of the pools into the tree, or parse another arena into one of its nodes; so every operation that
// changes a node first notes the edit in the arena the node belongs to (NoteEdit), and an edited arena's tree is
// freed node by node before its chunks go back. Freeing a block of an arena on its own does nothing: its memory stays
// with the arena until the arena goes.
//
// The chunks lie in the heap's arena slabs, so a block finds its arena from its address (Of); blocks of more than
// JsonHeap::kLargestPooled bytes carry a header that says so. Every allocation asks the fault-injection seam, as the
// pools do. Not thread-safe: an arena belongs to one tree, which its document's lock guards (taking and giving back
// chunks takes the heap's pool lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json/json_heap.h"
#include "json/memory_poisoning.h"
#include "platform/fault_injection.h"

namespace xt::json {

class Arena {
 public:
  // A new arena whose first chunk suits a tree of about `expectedBytes`; null when the heap has no memory for it.
  static Arena* Create(JsonHeap* heap, std::size_t expectedBytes) noexcept;

  // A zero-filled block of `bytes` bytes, aligned for any JSON record; null on failure (the arena stays usable).
  void* Alloc(std::size_t bytes) noexcept;
  // The same without the zero-filling, for a block its caller fills whole.
  void* AllocToFill(std::size_t bytes) noexcept;

  // The tree is complete: its chunks and bytes count in the heap's figures from now on.
  void Finish() noexcept;
  // Gives every chunk and block back. The arena record itself lives in the first chunk and is gone afterwards.
  void Release() noexcept;

  void NoteEdit() noexcept { edited_ = true; }
  bool edited() const noexcept { return edited_; }

  // The arena a block of at most JsonHeap::kLargestPooled bytes (a node, say) belongs to; null for a block of the
  // pools.
  static Arena* Of(const void* smallBlock) noexcept;

  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

 private:
  // The start of every chunk (after the slab's header in a slab's first chunk).
  struct alignas(8) Chunk {
    Chunk* next;
    Arena* arena;
    uint32_t shift;
    uint32_t reserved;
  };
  // Blocks of more than this many bytes (with their header) get a block of the private heap of their own.
  static constexpr std::size_t kLargestInChunk = 4096;
  // Small chunks serve the first bytes of a tree; past them the arena takes whole slabs.
  static constexpr std::size_t kSmallChunksAtMost = 4;

  Arena(JsonHeap* heap, Chunk* first, unsigned char* next, unsigned char* end, bool zeroed) noexcept;
  void* AllocSlow(std::size_t bytes) noexcept;
  bool NextChunk(std::size_t need) noexcept;
  void* AllocOwnBlock(std::size_t bytes) noexcept;

  JsonHeap* heap_;
  Chunk* chunks_;                  // newest first; the last is the one holding this record
  detail::LargeHeader* own_ = nullptr;  // blocks of the private heap of their own
  unsigned char* next_;            // the current chunk's untouched rest
  unsigned char* end_;
  unsigned char* chunkBegin_;      // where the current chunk's blocks begin
  std::size_t usedBefore_ = 0;     // bytes handed out of the chunks before the current one
  std::size_t ownBytes_ = 0;
  std::size_t chunkCount_ = 1;
  std::size_t ownCount_ = 0;
  std::size_t smallChunks_ = 0;
  std::size_t reportedBlocks_ = 0;
  std::size_t reportedBytes_ = 0;
  bool zeroed_;                    // the current chunk's rest is zero-filled (a slab never used)
  bool edited_ = false;
};

// ---------------------------------------------------------------------------------------------------------------------
// Inline code
// ---------------------------------------------------------------------------------------------------------------------
inline void* Arena::Alloc(std::size_t bytes) noexcept {
  if (platform::ShouldFailAllocation()) return nullptr;
  std::size_t rounded = (bytes + 7) & ~std::size_t{7};
  if (bytes - 1 < JsonHeap::kLargestPooled && rounded <= static_cast<std::size_t>(end_ - next_)) {
    unsigned char* block = next_;
    next_ += rounded;
    XT_UNPOISON(block, rounded);
    if (!zeroed_) std::memset(block, 0, rounded);
    return block;
  }
  return AllocSlow(bytes);
}

inline void* Arena::AllocToFill(std::size_t bytes) noexcept {
  if (platform::ShouldFailAllocation()) return nullptr;
  std::size_t rounded = (bytes + 7) & ~std::size_t{7};
  if (bytes - 1 < JsonHeap::kLargestPooled && rounded <= static_cast<std::size_t>(end_ - next_)) {
    unsigned char* block = next_;
    next_ += rounded;
    XT_UNPOISON(block, rounded);
    return block;
  }
  return AllocSlow(bytes);
}

inline void* BlockCache::Alloc(std::size_t bytes) noexcept {
  return arena_ != nullptr ? arena_->Alloc(bytes) : AllocPooled(bytes);
}

inline void* BlockCache::AllocToFill(std::size_t bytes) noexcept {
  return arena_ != nullptr ? arena_->AllocToFill(bytes) : AllocPooled(bytes);
}

inline Arena* Arena::Of(const void* smallBlock) noexcept {
  const detail::SlabHeader* slab = detail::SlabOf(smallBlock);
  if (slab->kind != detail::kArenaSlab) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(smallBlock) & ~((uintptr_t{1} << slab->chunkShift) - 1);
  if (start == reinterpret_cast<uintptr_t>(slab)) start += sizeof(detail::SlabHeader);
  return reinterpret_cast<const Chunk*>(start)->arena;
}

}  // namespace xt::json
