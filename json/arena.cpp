/*
 * Carries out the slower half of a bump allocator: it sets an arena up inside its own first chunk,
 * adds chunks when the current one runs out, and gives everything back at the end. The inline
 * Alloc paths move next_ towards end_ and come to AllocSlow when a request does not fit or is too
 * large for them. Chunks and separate heap blocks hang on two lists, which Release walks. Finish
 * is called once the tree is built, before Release, so that the heap's live figures go up and down
 * by the same amounts.
 */
#include "json/arena.h"

#include <new>

#include "platform/private_heap.h"

namespace xt::json {

Arena::Arena(JsonHeap* heap, Chunk* first, unsigned char* next, unsigned char* end, bool zeroed) noexcept
    : heap_(heap), chunks_(first), next_(next), end_(end), chunkBegin_(next), zeroed_(zeroed) {}

Arena* Arena::Create(JsonHeap* heap, std::size_t expectedBytes) noexcept {
  if (heap == nullptr || platform::ShouldFailAllocation()) return nullptr;
  // A tree that is expected to fill several small chunks takes whole slabs from the start.
  unsigned shift = expectedBytes > kSmallChunksAtMost * (std::size_t{1} << JsonHeap::kSmallChunkShift)
                       ? JsonHeap::kSlabChunkShift
                       : JsonHeap::kSmallChunkShift;
  bool fresh = false;
  heap->LockPools();
  unsigned char* chunk = heap->TakeArenaChunkLocked(shift, &fresh);
  heap->UnlockPools();
  if (chunk == nullptr) return nullptr;
  // Rounding down to the chunk size comes first because a slab's first chunk starts behind the
  // slab header, so chunk plus size would overshoot. With a shift of 12, a chunk at 0x5040 ends at
  // 0x6000.
  unsigned char* end = reinterpret_cast<unsigned char*>(
      (reinterpret_cast<uintptr_t>(chunk) & ~((uintptr_t{1} << shift) - 1)) + (uintptr_t{1} << shift));
  auto* header = reinterpret_cast<Chunk*>(chunk);
  unsigned char* record = chunk + sizeof(Chunk);
  unsigned char* blocks = record + ((sizeof(Arena) + 7) & ~std::size_t{7});
  XT_UNPOISON(chunk, static_cast<std::size_t>(blocks - chunk));
  // Blocks begin behind the record, so neither it nor the chunk header counts as bytes handed out.
  auto* arena = new (record) Arena(heap, header, blocks, end, fresh);
  *header = Chunk{nullptr, arena, shift, 0};
  // Stays 0 for an arena that began with a slab, which makes NextChunk go on taking slabs.
  if (shift == JsonHeap::kSmallChunkShift) arena->smallChunks_ = 1;
  return arena;
}

// On failure nothing has changed and the current chunk stays in use. On success the old chunk's
// unused rest is given up.
bool Arena::NextChunk(std::size_t need) noexcept {
  unsigned shift = smallChunks_ != 0 && smallChunks_ < kSmallChunksAtMost ? JsonHeap::kSmallChunkShift
                                                                           : JsonHeap::kSlabChunkShift;
  // The slab header is subtracted for every chunk, as the one received may be a slab's first.
  if (need + sizeof(Chunk) > (std::size_t{1} << shift) - sizeof(detail::SlabHeader)) shift = JsonHeap::kSlabChunkShift;
  bool fresh = false;
  heap_->LockPools();
  unsigned char* chunk = heap_->TakeArenaChunkLocked(shift, &fresh);
  heap_->UnlockPools();
  if (chunk == nullptr) return false;
  XT_UNPOISON(chunk, sizeof(Chunk));
  auto* header = reinterpret_cast<Chunk*>(chunk);
  *header = Chunk{chunks_, this, shift, 0};
  chunks_ = header;
  ++chunkCount_;
  if (shift == JsonHeap::kSmallChunkShift) ++smallChunks_;
  // Must precede the reset of next_ and chunkBegin_, or the old chunk's bytes would be missing
  // from Finish's sum.
  usedBefore_ += static_cast<std::size_t>(next_ - chunkBegin_);
  next_ = chunkBegin_ = chunk + sizeof(Chunk);
  end_ = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(chunk) & ~((uintptr_t{1} << shift) - 1)) +
                                          (uintptr_t{1} << shift));
  zeroed_ = fresh;
  return true;
}

void* Arena::AllocOwnBlock(std::size_t bytes) noexcept {
  if (bytes > SIZE_MAX - sizeof(detail::LargeHeader)) return nullptr;
  std::size_t total = sizeof(detail::LargeHeader) + bytes;
  auto* header = static_cast<detail::LargeHeader*>(platform::HeapAllocZero(heap_->heap_, total));
  if (header == nullptr) return nullptr;
  heap_->NoteHeld(total);
  *header = detail::LargeHeader{own_, total, detail::kLargeOfArena, 0};
  own_ = header;
  ownBytes_ += total;
  ++ownCount_;
  return header + 1;
}

void* Arena::AllocSlow(std::size_t bytes) noexcept {
  // Zero bytes end up here because bytes - 1 wraps around in Alloc; the request becomes an 8-byte
  // block.
  if (bytes == 0) bytes = 1;
  if (bytes <= JsonHeap::kLargestPooled) {
    std::size_t rounded = (bytes + 7) & ~std::size_t{7};
    if (!NextChunk(rounded)) return nullptr;
    unsigned char* block = next_;
    next_ += rounded;
    XT_UNPOISON(block, rounded);
    if (!zeroed_) std::memset(block, 0, rounded);
    return block;
  }
  // A large block: in the chunk behind a header, or, past kLargestInChunk, a block of its own.
  if (bytes > kLargestInChunk - sizeof(detail::LargeHeader)) return AllocOwnBlock(bytes);
  std::size_t total = (sizeof(detail::LargeHeader) + bytes + 7) & ~std::size_t{7};
  // The current chunk may still have room, since the inline paths send every large size here
  // without looking.
  if (total > static_cast<std::size_t>(end_ - next_) && !NextChunk(total)) return nullptr;
  unsigned char* at = next_;
  next_ += total;
  XT_UNPOISON(at, total);
  if (!zeroed_) std::memset(at, 0, total);
  auto* header = reinterpret_cast<detail::LargeHeader*>(at);
  header->owner = detail::kLargeInChunk;
  return header + 1;
}

void Arena::Finish() noexcept {
  // The figures are kept so that Release subtracts exactly these, even if the arena has grown
  // since.
  reportedBlocks_ = chunkCount_ + ownCount_;
  reportedBytes_ = usedBefore_ + static_cast<std::size_t>(next_ - chunkBegin_) + ownBytes_;
  heap_->arenaLive_.fetch_add(reportedBlocks_, std::memory_order_relaxed);
  heap_->arenaBytes_.fetch_add(reportedBytes_, std::memory_order_relaxed);
}

void Arena::Release() noexcept {
  // heap_ lies in the record, which is gone by the time the pools are unlocked.
  JsonHeap* heap = heap_;
  heap->arenaLive_.fetch_sub(reportedBlocks_, std::memory_order_relaxed);
  heap->arenaBytes_.fetch_sub(reportedBytes_, std::memory_order_relaxed);
  for (detail::LargeHeader* own = own_; own != nullptr;) {
    detail::LargeHeader* next = own->next;
    heap->NoteReleased(own->bytes);
    platform::HeapRelease(heap->heap_, own);
    own = next;
  }
  // The record goes with its chunk, the last of the list: everything is read before that.
  Chunk* chunk = chunks_;
  heap->LockPools();
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    heap->ReturnArenaChunkLocked(reinterpret_cast<unsigned char*>(chunk), chunk->shift);
    chunk = next;
  }
  heap->UnlockPools();
}

}  // namespace xt::json
