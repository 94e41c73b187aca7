/*
 * Hands out memory for JSON trees from a private platform heap. Small sizes are rounded to a class
 * and served from a free list or cut from the current slab; larger ones go to the platform heap
 * behind a header. Slabs come from zero-filled regions and hold either pooled blocks or arena
 * chunks, and the kind in the slab header tells the two apart when a block is freed. A BlockCache
 * keeps its own lists and chunk in front of a heap, so it takes the pool lock just to refill and
 * to flush, and Flush must run before the heap's counts include its work. Methods ending in Locked
 * expect the caller to hold the pool lock.
 */
#include "json/json_heap.h"

#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "json/arena.h"
#include "json/memory_poisoning.h"
#include "platform/fault_injection.h"

namespace xt::json {

namespace detail {
#if defined(XT_JSON_COMPACT_REFERENCES)
// Slab start by slab number, filled in by TakeSlabLocked; numbering begins at 1, so entry 0 stays
// null.
std::atomic<unsigned char*> gSlabStarts[kMaxSlabs];
#endif
}  // namespace detail

namespace {
std::atomic<JsonHeap*> gHeaps{nullptr};   // every heap ever made; heaps are never destroyed

// Zero-fills a reused pooled block (a multiple of 8 bytes, at most kLargestPooled). Most blocks are a few words:
// plain stores beat the string instruction a variable-length memset becomes.
inline void ZeroBlock(void* block, std::size_t bytes) noexcept {
  auto* p = static_cast<unsigned char*>(block);
  switch (bytes) {
    case 8: std::memset(p, 0, 8); return;
    case 16: std::memset(p, 0, 16); return;
    case 24: std::memset(p, 0, 24); return;
    case 32: std::memset(p, 0, 32); return;
    case 40: std::memset(p, 0, 40); return;
    case 48: std::memset(p, 0, 48); return;
    default: std::memset(p, 0, bytes); return;
  }
}
std::atomic<uint32_t> gNextSlab{1};       // slab numbers, process-wide (0 names no slab)

}  // namespace

// The JsonHeap record is placed inside the platform heap it manages, then pushed on the gHeaps
// list without a lock.
JsonHeap* JsonHeap::Make() noexcept {
  platform::HeapHandle heap = platform::CreatePrivateHeap();
  if (heap == nullptr) return nullptr;
  void* record = platform::HeapAllocZero(heap, sizeof(JsonHeap));
  if (record == nullptr) return nullptr;
  auto* made = new (record) JsonHeap(heap);
  JsonHeap* head = gHeaps.load(std::memory_order_relaxed);
  // A failed exchange loads the current head into `head`, so the link must be set again on each
  // round. Release order makes the finished record visible before the pointer to it.
  do {
    made->nextHeap_ = head;
  } while (!gHeaps.compare_exchange_weak(head, made, std::memory_order_release, std::memory_order_relaxed));
  return made;
}

JsonHeap* JsonHeap::Module() noexcept {
  // A function-local static is initialised once, thread-safely; a failed creation is not retried, so every caller
  // sees the same heap for the module's whole life.
  static JsonHeap* const module = Make();
  return module;
}

JsonHeap* JsonHeap::Create() noexcept { return Make(); }

// After a failed exchange the waiter just reads the flag until it looks free, which spares the
// cache line the writes of repeated exchanges. Not recursive: a holder that calls this again waits
// for itself.
void JsonHeap::LockPools() noexcept {
  for (int spins = 0; poolLock_.exchange(true, std::memory_order_acquire); ++spins) {
    // The lock is held for a few instructions; after a short spin, give the holder the processor.
    while (poolLock_.load(std::memory_order_relaxed)) {
      if (++spins > 64) {
        std::this_thread::yield();
        spins = 0;
      }
    }
  }
}

// Takes the next slab of the current region, making a region when the last is used up, and writes
// the slab's header. Past the header the memory is still zero, which CarveLocked and
// TakeArenaChunkLocked rely on.
unsigned char* JsonHeap::TakeSlabLocked(uint8_t kind, uint8_t chunkShift) noexcept {
  if (regionNext_ == regionEnd_) {
    // A region of one slab more than it serves, so that the aligned slabs fit whatever the block's alignment; the
    // room after the last slab holds the link to the previous region.
    constexpr std::size_t kRegionBytes = (kSlabsPerRegion + 1) * kSlabBytes;
    auto* region = static_cast<unsigned char*>(platform::HeapAllocZero(heap_, kRegionBytes));
    if (region == nullptr) return nullptr;
    NoteHeld(kRegionBytes);
    slabBytes_ += kRegionBytes;
    // Alignment skips less than one slab at the front, so some of the spare slab is left at the
    // end; with pointer-aligned regions that is at least the room of this link.
    std::memcpy(region + kRegionBytes - sizeof regions_, &regions_, sizeof regions_);
    regions_ = region;
    // Rounds up to a slab boundary. If kSlabBytes were 0x10000, a region at 0x12340 would have its
    // first slab at 0x20000.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(region) + kSlabBytes - 1) & ~static_cast<uintptr_t>(kSlabBytes - 1);
    regionNext_ = region + (aligned - reinterpret_cast<uintptr_t>(region));
    regionEnd_ = regionNext_ + kSlabsPerRegion * kSlabBytes;
  }
  // Relaxed order is enough, as the number need only be unique across heaps; it orders no other
  // memory.
  uint32_t number = gNextSlab.fetch_add(1, std::memory_order_relaxed);
#if defined(XT_JSON_COMPACT_REFERENCES)
  if (number >= detail::kMaxSlabs) return nullptr;  // 32 GiB of slabs: the references are used up
#endif
  unsigned char* slab = regionNext_;
  regionNext_ += kSlabBytes;
  auto* header = reinterpret_cast<detail::SlabHeader*>(slab);
  header->heap = this;
  header->number = number;
  header->kind = kind;
  header->chunkShift = chunkShift;
#if defined(XT_JSON_COMPACT_REFERENCES)
  // Release order, so that a thread that reads the start with acquire also sees the header written
  // above.
  detail::gSlabStarts[number].store(slab, std::memory_order_release);
#endif
  XT_POISON(slab + sizeof(detail::SlabHeader), kSlabBytes - sizeof(detail::SlabHeader));
  return slab;
}

// The new slab is taken before the old one's rest is given away, so a failure leaves the bump
// range as it was.
bool JsonHeap::NewSlabLocked() noexcept {
  unsigned char* slab = TakeSlabLocked(detail::kPoolSlab, 0);
  if (slab == nullptr) return false;
  // What is left of the old slab waits for a cache, or goes to the free lists, rather than to waste.
  if (bumpEnd_ - bumpNext_ >= static_cast<std::ptrdiff_t>(kSmallestSpan)) {
    ReturnUntouchedLocked(bumpNext_, bumpEnd_);
    // Empties the old range so that the loop below does not hand out the same bytes a second time.
    bumpNext_ = bumpEnd_;
  }
  while (bumpEnd_ - bumpNext_ >= static_cast<std::ptrdiff_t>(kGranule)) {
    std::size_t piece = static_cast<std::size_t>(bumpEnd_ - bumpNext_);
    if (piece > kLargestPooled) piece = kLargestPooled;
    auto* freed = reinterpret_cast<FreeBlock*>(bumpNext_);
    XT_UNPOISON(freed, sizeof(FreeBlock));
    std::size_t cls = ClassOf(piece);
    freed->next = freeLists_[cls];
    // Blocks are pushed at the front, so the tail changes just when the list was empty. Caches
    // need it to move a whole list without walking it.
    if (freeLists_[cls] == nullptr) freeTails_[cls] = freed;
    freeLists_[cls] = freed;
    XT_POISON(freed, piece);
    bumpNext_ += piece;
  }
  bumpNext_ = slab + sizeof(detail::SlabHeader);
  bumpEnd_ = slab + kSlabBytes;
  return true;
}

// Arena chunks come in two sizes, each with its own free list. *fresh tells the caller whether the
// chunk is zero-filled: a recycled one has just its link cleared and keeps its old contents. The
// first chunk of a slab starts after the slab header and is shorter by that much.
unsigned char* JsonHeap::TakeArenaChunkLocked(unsigned shift, bool* fresh) noexcept {
  std::size_t list = shift == kSlabChunkShift ? 1 : 0;
  if (FreeBlock* chunk = freeChunks_[list]; chunk != nullptr) {
    XT_UNPOISON(chunk, sizeof(FreeBlock));
    freeChunks_[list] = chunk->next;
    chunk->next = nullptr;
    *fresh = false;
    return reinterpret_cast<unsigned char*>(chunk);
  }
  unsigned char* slab = TakeSlabLocked(detail::kArenaSlab, static_cast<uint8_t>(shift));
  if (slab == nullptr) return nullptr;
  *fresh = true;  // a slab of a region made zero-filled, never used
  // A slab of small chunks: the first serves now, the others wait on the list, the lowest on top.
  std::size_t size = std::size_t{1} << shift;
  // Goes from the top down so that the lowest chunk is pushed last. With four chunks of size S,
  // 3S, 2S and S are pushed in that order; with one chunk as large as the slab the loop does not
  // run.
  for (std::size_t at = kSlabBytes - size; at > 0; at -= size) {
    auto* chunk = reinterpret_cast<FreeBlock*>(slab + at);
    XT_UNPOISON(chunk, sizeof(FreeBlock));
    chunk->next = freeChunks_[list];
    XT_POISON(chunk, sizeof(FreeBlock));
    freeChunks_[list] = chunk;
  }
  return slab + sizeof(detail::SlabHeader);
}

void JsonHeap::ReturnArenaChunkLocked(unsigned char* chunk, unsigned shift) noexcept {
  std::size_t size = std::size_t{1} << shift;
  // The chunk may be a slab's first, which starts past the header, so its end is found from the
  // rounded-down start. With a size of 0x1000, a chunk at 0x20040 ends at 0x21000 and has 0xFC0
  // bytes; poisoning the full size would reach into the next chunk.
  uintptr_t start = reinterpret_cast<uintptr_t>(chunk) & ~static_cast<uintptr_t>(size - 1);
  std::size_t bytes = start + size - reinterpret_cast<uintptr_t>(chunk);
  auto* freed = reinterpret_cast<FreeBlock*>(chunk);
  XT_UNPOISON(freed, sizeof(FreeBlock));
  std::size_t list = shift == kSlabChunkShift ? 1 : 0;
  freed->next = freeChunks_[list];
  freeChunks_[list] = freed;
  XT_POISON(chunk, bytes);
}

void* JsonHeap::CarveLocked(std::size_t bytes) noexcept {
  // The size is not checked again after a new slab is made, so `bytes` must fit in an empty slab
  // past its header. It must also be rounded already, or the next block would be misaligned.
  if (static_cast<std::size_t>(bumpEnd_ - bumpNext_) < bytes && !NewSlabLocked()) return nullptr;
  void* block = bumpNext_;
  bumpNext_ += bytes;
  XT_UNPOISON(block, bytes);
  return block;  // fresh slab memory is zero-filled already
}

// Takes back carved memory that was not used. The range must still be zero-filled, because it is
// later served as fresh memory without clearing, and it must have room for a SpareSpan.
void JsonHeap::ReturnUntouchedLocked(unsigned char* begin, unsigned char* end) noexcept {
  if (end == bumpNext_) {
    // The latest carve: the slab's bump pointer takes it back (no other slab's bump pointer can sit there, as a
    // slab starts with its header).
    bumpNext_ = begin;
    return;
  }
  auto* span = reinterpret_cast<SpareSpan*>(begin);
  XT_UNPOISON(span, sizeof(SpareSpan));
  span->next = spareSpans_;
  span->bytes = static_cast<std::size_t>(end - begin);
  XT_POISON(span, sizeof(SpareSpan));
  spareSpans_ = span;
}

// Serves the top spare span whatever its length, so the caller must go by *taken, not by
// chunkBytes. Refill cuts a block of up to kLargestPooled from it unchecked, so kSmallestSpan must
// not be less than that.
unsigned char* JsonHeap::TakeChunkLocked(std::size_t chunkBytes, std::size_t* taken) noexcept {
  if (SpareSpan* span = spareSpans_; span != nullptr) {
    XT_UNPOISON(span, sizeof(SpareSpan));
    spareSpans_ = span->next;
    *taken = span->bytes;
    std::memset(static_cast<void*>(span), 0, sizeof(SpareSpan));  // as untouched as the rest again
    XT_POISON(span, sizeof(SpareSpan));
    return reinterpret_cast<unsigned char*>(span);
  }
  *taken = chunkBytes;
  return static_cast<unsigned char*>(CarveLocked(chunkBytes));
}

void JsonHeap::NoteHeld(std::size_t bytes) noexcept {
  std::size_t now = heldBytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::size_t peak = peakHeldBytes_.load(std::memory_order_relaxed);
  // A failed exchange reloads `peak`, and the loop ends once another thread has stored a higher
  // one. With now 300 and peak 200, a rival's 350 stops it.
  while (now > peak && !peakHeldBytes_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void* JsonHeap::AllocLarge(std::size_t bytes) noexcept {
  // Keeps the sum below from wrapping round to a small allocation.
  if (bytes > SIZE_MAX - sizeof(detail::LargeHeader)) return nullptr;
  auto* header = static_cast<detail::LargeHeader*>(platform::HeapAllocZero(heap_, sizeof(detail::LargeHeader) + bytes));
  if (header == nullptr) return nullptr;
  NoteHeld(sizeof(detail::LargeHeader) + bytes);
  header->owner = detail::kLargeOfHeap;
  largeLive_.fetch_add(1, std::memory_order_relaxed);
  // Counts the caller's bytes alone, while NoteHeld above includes the header; FreeLarge must
  // subtract in the same way.
  largeBytes_.fetch_add(bytes, std::memory_order_relaxed);
  return header + 1;
}

// The size is not read from the block, so `bytes` must be the size it was allocated with, or the
// counts drift.
void JsonHeap::FreeLarge(void* block, std::size_t bytes) noexcept {
  detail::LargeHeader* header = detail::LargeHeaderOf(block);
  if (header->owner != detail::kLargeOfHeap) {
    XT_POISON(block, bytes);  // an arena's: its memory goes back with the arena
    return;
  }
  largeLive_.fetch_sub(1, std::memory_order_relaxed);
  largeBytes_.fetch_sub(bytes, std::memory_order_relaxed);
  NoteReleased(sizeof(detail::LargeHeader) + bytes);
  platform::HeapRelease(heap_, header);
}

void* JsonHeap::Alloc(std::size_t bytes) noexcept {
  if (platform::ShouldFailAllocation()) return nullptr;
  // An empty request still gets a block of its own; Free makes the same change, so both reach the
  // same class.
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestPooled) return AllocLarge(bytes);
  std::size_t cls = ClassOf(bytes);
  std::size_t rounded = ClassBytes(cls);
  LockPools();
  FreeBlock* head = freeLists_[cls];
  if (head != nullptr) {
    XT_UNPOISON(head, rounded);
    freeLists_[cls] = head->next;
    if (head->next == nullptr) freeTails_[cls] = nullptr;
    ++pooledLive_;
    pooledBytes_ += rounded;
    UnlockPools();
    // Cleared after the lock is released, since the block already belongs to this caller and the
    // lock stays short. The old link and contents go here.
    ZeroBlock(head, rounded);
    return head;
  }
  void* block = CarveLocked(rounded);
  if (block != nullptr) {
    ++pooledLive_;
    pooledBytes_ += rounded;
  }
  UnlockPools();
  return block;
}

// `bytes` chooses the path and the list, so it must be the size given to Alloc or one of the same
// class.
void JsonHeap::Free(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestPooled) {
    FreeLarge(block, bytes);
    return;
  }
  // Asked after the size test, because large blocks do not lie in a slab and have no slab header
  // to read.
  if (detail::SlabOf(block)->kind == detail::kArenaSlab) {
    XT_POISON(block, ClassBytes(ClassOf(bytes)));  // an arena's: its memory goes back with the arena
    return;
  }
  std::size_t cls = ClassOf(bytes);
  auto* freed = static_cast<FreeBlock*>(block);
  LockPools();
  freed->next = freeLists_[cls];
  if (freeLists_[cls] == nullptr) freeTails_[cls] = freed;
  freeLists_[cls] = freed;
  --pooledLive_;
  pooledBytes_ -= ClassBytes(cls);
  XT_POISON(freed, ClassBytes(cls));
  UnlockPools();
}

// The pooled counts are plain fields and need the lock, the others are atomic, so the sum is no
// single moment's picture. Pooled blocks held through a BlockCache are missing until it is
// flushed.
std::size_t JsonHeap::LiveBlocks() noexcept {
  LockPools();
  std::size_t pooled = pooledLive_;
  UnlockPools();
  return pooled + largeLive_.load(std::memory_order_relaxed) + arenaLive_.load(std::memory_order_relaxed);
}

std::size_t JsonHeap::LiveBytes() noexcept {
  LockPools();
  std::size_t pooled = pooledBytes_;
  UnlockPools();
  return pooled + largeBytes_.load(std::memory_order_relaxed) + arenaBytes_.load(std::memory_order_relaxed);
}

std::size_t JsonHeap::SlabBytes() noexcept {
  LockPools();
  std::size_t bytes = slabBytes_;
  UnlockPools();
  return bytes;
}

// Gives the one kept block if it is large enough, else a new one; a kept block that is too small
// stays where it is. A kept block is not cleared, so callers cannot count on zeros. With 4096
// bytes kept, a request for 1000 gets all 4096, reported in *capacity.
void* JsonHeap::TakeOutputBlock(std::size_t bytes, std::size_t* capacity) noexcept {
  if (platform::ShouldFailAllocation()) return nullptr;
  LockPools();
  void* kept = keptOutput_;
  std::size_t keptBytes = keptOutputBytes_;
  if (kept != nullptr && keptBytes >= bytes) {
    keptOutput_ = nullptr;
    keptOutputBytes_ = 0;
  } else {
    kept = nullptr;
  }
  UnlockPools();
  if (kept != nullptr) {
    XT_UNPOISON(kept, keptBytes);
    *capacity = keptBytes;
    return kept;
  }
  void* block = platform::HeapAllocZero(heap_, bytes);
  if (block != nullptr) {
    NoteHeld(bytes);
    *capacity = bytes;
  }
  return block;
}

void JsonHeap::GiveOutputBlock(void* block, std::size_t capacity) noexcept {
  if (block == nullptr) return;
  if (capacity <= kLargestKeptOutput) {
    LockPools();
    // The larger block is kept and the swap leaves the other in `block`, to be released after the
    // lock. With 4096 kept, a given 8192 replaces it and the 4096 is released; a given 1024 is
    // itself released.
    if (capacity > keptOutputBytes_) {
      std::swap(block, keptOutput_);
      std::swap(capacity, keptOutputBytes_);
      XT_POISON(keptOutput_, keptOutputBytes_);
    }
    UnlockPools();
  }
  if (block != nullptr) {
    NoteReleased(capacity);
    platform::HeapRelease(heap_, block);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// BlockCache
// ---------------------------------------------------------------------------------------------------------------------
void* BlockCache::AllocPooled(std::size_t bytes) noexcept {
  // Tries the cache's own list, then its chunk, then Refill; of these, Refill alone takes the pool
  // lock.
  if (platform::ShouldFailAllocation()) return nullptr;
  if (bytes == 0) bytes = 1;
  if (bytes > JsonHeap::kLargestPooled) return heap_->AllocLarge(bytes);
  std::size_t cls = JsonHeap::ClassOf(bytes);
  std::size_t rounded = JsonHeap::ClassBytes(cls);
  void* block;
  // The used_ bit must be tested first: Flush clears the bits but leaves the old pointers in
  // lists_, and those blocks belong to the heap by then.
  if ((used_ >> cls & 1) != 0 && lists_[cls] != nullptr) {
    FreeBlock* head = lists_[cls];
    XT_UNPOISON(head, rounded);
    lists_[cls] = head->next;
    ZeroBlock(head, rounded);
    block = head;
  } else if (static_cast<std::size_t>(chunkEnd_ - chunkNext_) >= rounded) {
    block = chunkNext_;
    chunkNext_ += rounded;
    XT_UNPOISON(block, rounded);  // fresh slab memory: zero-filled
  } else {
    block = Refill(cls);
    if (block == nullptr) return nullptr;
  }
  ++liveBlocks_;
  liveBytes_ += static_cast<std::ptrdiff_t>(rounded);
  return block;
}

// Cuts the rest of the chunk into blocks for the cache's own lists. If kLargestPooled were 512, a
// rest of 1200 would give 512, 512 and 176.
void BlockCache::FreeChunkRest() noexcept {
  while (chunkEnd_ - chunkNext_ >= static_cast<std::ptrdiff_t>(JsonHeap::kGranule)) {
    std::size_t piece = static_cast<std::size_t>(chunkEnd_ - chunkNext_);
    if (piece > JsonHeap::kLargestPooled) piece = JsonHeap::kLargestPooled;
    void* block = chunkNext_;
    chunkNext_ += piece;
    XT_UNPOISON(block, sizeof(FreeBlock));
    ++liveBlocks_;  // Free below counts it back out
    liveBytes_ += static_cast<std::ptrdiff_t>(piece);
    Free(block, piece);
  }
}

void* BlockCache::Refill(std::size_t cls) noexcept {
  std::size_t rounded = JsonHeap::ClassBytes(cls);
  // What is left of the old chunk becomes free blocks of the cache.
  FreeChunkRest();
  heap_->LockPools();
  FreeBlock* head = heap_->freeLists_[cls];
  if (head != nullptr) {
    // The heap's whole list of this class: the blocks this operation frees and allocates again stay with it.
    lists_[cls] = head;
    // The tail comes along because Flush joins the list back to the heap's by its last block.
    tails_[cls] = heap_->freeTails_[cls];
    heap_->freeLists_[cls] = nullptr;
    heap_->freeTails_[cls] = nullptr;
    heap_->UnlockPools();
    used_ |= uint64_t{1} << cls;
    XT_UNPOISON(head, rounded);
    lists_[cls] = head->next;
    ZeroBlock(head, rounded);
    return head;
  }
  std::size_t taken = 0;
  unsigned char* chunk = heap_->TakeChunkLocked(kChunkBytes, &taken);
  heap_->UnlockPools();
  if (chunk == nullptr) return nullptr;
  XT_UNPOISON(chunk, rounded);
  // The first block of the chunk answers this request and the rest serves later ones. The end
  // comes from `taken`, as a spare span need not be kChunkBytes long.
  chunkNext_ = chunk + rounded;
  chunkEnd_ = chunk + taken;
  XT_POISON(chunkNext_, taken - rounded);
  return chunk;
}

void BlockCache::Free(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes > JsonHeap::kLargestPooled) {
    heap_->FreeLarge(block, bytes);
    return;
  }
  std::size_t cls = JsonHeap::ClassOf(bytes);
  std::size_t rounded = JsonHeap::ClassBytes(cls);
  if (detail::SlabOf(block)->kind == detail::kArenaSlab) {
    XT_POISON(block, rounded);  // an arena's: its memory goes back with the arena
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  uint64_t bit = uint64_t{1} << cls;
  // The first block of an empty list is also its tail. It needs a null link of its own, as
  // lists_[cls] may hold a stale pointer when the bit is clear.
  if ((used_ & bit) == 0 || lists_[cls] == nullptr) {
    freed->next = nullptr;
    tails_[cls] = freed;
    used_ |= bit;
  } else {
    freed->next = lists_[cls];
  }
  lists_[cls] = freed;
  XT_POISON(freed, rounded);
  // Can go below zero, since a cache may free blocks that it did not allocate; the counts are
  // signed for that.
  --liveBlocks_;
  liveBytes_ -= static_cast<std::ptrdiff_t>(rounded);
}

// Gives everything the cache holds back to the heap and leaves the cache empty, ready for use
// again.
void BlockCache::Flush() noexcept {
  if (used_ == 0 && liveBlocks_ == 0 && liveBytes_ == 0 && chunkNext_ == chunkEnd_) return;
  // The rest of the chunk goes back whole (below, under the lock) when it is large enough to serve another cache.
  unsigned char* restBegin = nullptr;
  unsigned char* restEnd = nullptr;
  if (chunkEnd_ - chunkNext_ >= static_cast<std::ptrdiff_t>(JsonHeap::kSmallestSpan)) {
    restBegin = chunkNext_;
    restEnd = chunkEnd_;
    // Leaves nothing for FreeChunkRest, which would otherwise cut up the range being returned
    // whole.
    chunkNext_ = chunkEnd_;
  }
  FreeChunkRest();
  chunkNext_ = chunkEnd_ = nullptr;
  heap_->LockPools();
  if (restBegin != nullptr) heap_->ReturnUntouchedLocked(restBegin, restEnd);
  // Visits the set bits from the lowest up: used_ of binary 10100 gives class 2, then class 4.
  // FreeChunkRest may set bits, so it has to run before this.
  for (uint64_t pending = used_; pending != 0; pending &= pending - 1) {
    auto cls = static_cast<std::size_t>(__builtin_ctzll(pending));
    FreeBlock* head = lists_[cls];
    if (head == nullptr) continue;
    FreeBlock* tail = tails_[cls];
    XT_UNPOISON(tail, sizeof(FreeBlock));
    // Puts the whole list in front of the heap's, in the same time for any length. The heap's tail
    // changes just when its own list was empty.
    tail->next = heap_->freeLists_[cls];
    XT_POISON(tail, sizeof(FreeBlock));
    if (heap_->freeLists_[cls] == nullptr) heap_->freeTails_[cls] = tail;
    heap_->freeLists_[cls] = head;
  }
  // Adds the signed difference: a heap count of 10 and a cache at -3 give 7.
  heap_->pooledLive_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(heap_->pooledLive_) + liveBlocks_);
  heap_->pooledBytes_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(heap_->pooledBytes_) + liveBytes_);
  heap_->UnlockPools();
  used_ = 0;
  liveBlocks_ = 0;
  liveBytes_ = 0;
}

}  // namespace xt::json
