// JsonHeap: the private heap every JSON tree lives in, with size-class pools on top of it.
//
// One JsonHeap per module (Module()) is made from one platform private heap and never destroyed, so a tree may
// be freed at any time, even while the module ends. Small blocks (nodes, lists, tables, keys, short texts) come
// from size-class free lists carved out of 64 KiB slabs; larger blocks go to the private heap itself, behind a
// header that says whose they are. Slabs are aligned to their size and begin with a header that names their heap,
// so a node finds its heap from its own address (Of) and needs no field for it. Every block is zero-filled, and
// every allocation asks the fault-injection seam first, so tests can make any one of them fail.
//
// BlockCache serves the many allocations and releases of one operation (a parse, a copy, freeing a tree) from
// lists of its own, so that the pool lock is taken once per batch rather than once per block. The slabs of an
// Arena (json/arena.h), the bump-allocated memory of one parsed tree, come from the same heap: freeing one of its
// blocks on its own does nothing, as the arena's memory goes back whole.
//
// Thread-safe: the pools take a short spin lock of their own, and the private heap serialises its calls. A
// BlockCache belongs to the one thread that made it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/private_heap.h"

namespace xt::json {

class Arena;
class BlockCache;

class JsonHeap {
 public:
  // ---------------------------------------------------------------------------------------------------------------
  // Heaps
  // ---------------------------------------------------------------------------------------------------------------
  // The module's heap, created on first use (the module start calls it once so that the heap exists early). Null
  // only when the private heap cannot be created; callers then report an allocation failure.
  static JsonHeap* Module() noexcept;

  // A separate heap (tests use one to count their own blocks). Never destroyed, like the module's heap; null when it
  // cannot be created.
  static JsonHeap* Create() noexcept;

  // The heap a pooled block (one of at most kLargestPooled bytes, every node among them) was allocated from.
  static JsonHeap* Of(const void* pooledBlock) noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // Blocks
  // ---------------------------------------------------------------------------------------------------------------
  // A zero-filled block of `bytes` bytes, aligned for any JSON record; null on failure. The caller keeps the size: a
  // block is released with the size it was allocated with.
  void* Alloc(std::size_t bytes) noexcept;
  // Returns a block; null is ignored. `bytes` must be the size given to Alloc.
  void Free(void* block, std::size_t bytes) noexcept;

  // Blocks handed out and not yet returned (for leak checks in tests and the memory figures of the benchmarks).
  std::size_t LiveBlocks() noexcept;
  // Bytes in the blocks handed out and not yet returned (pooled blocks counted at their size class).
  std::size_t LiveBytes() noexcept;
  // Bytes the pools have taken from the private heap for slabs (never given back while the heap lives).
  std::size_t SlabBytes() noexcept;
  // Bytes the heap holds from the private heap (the slabs' regions, large blocks, arenas' own blocks, output
  // blocks), and the most it has held since it was made or since ResetPeakHeld: the memory a parse costs the
  // process, its temporaries included.
  std::size_t HeldBytes() noexcept { return heldBytes_.load(std::memory_order_relaxed); }
  std::size_t PeakHeldBytes() noexcept { return peakHeldBytes_.load(std::memory_order_relaxed); }
  void ResetPeakHeld() noexcept { peakHeldBytes_.store(HeldBytes(), std::memory_order_relaxed); }

  // ---------------------------------------------------------------------------------------------------------------
  // A writer's output
  // ---------------------------------------------------------------------------------------------------------------
  // A block of at least `bytes` bytes for the text a writer produces, not zero-filled: the one an earlier writer gave
  // back when it is large enough, else a new one (from the private heap). *capacity receives its size. Null on
  // failure. The kept block counts in no figure above: it is the heap's own.
  void* TakeOutputBlock(std::size_t bytes, std::size_t* capacity) noexcept;
  // Gives an output block back: kept for the next writer when it is the larger one and not larger than
  // kLargestKeptOutput, else released. Null is ignored.
  void GiveOutputBlock(void* block, std::size_t capacity) noexcept;
  // The largest output block kept between writes.
  static constexpr std::size_t kLargestKeptOutput = 8 * 1024 * 1024;

  JsonHeap(const JsonHeap&) = delete;
  JsonHeap& operator=(const JsonHeap&) = delete;

  // Largest block served from the pools; larger blocks come from the private heap directly.
  static constexpr std::size_t kLargestPooled = 512;
  // Size and alignment of a slab.
  static constexpr std::size_t kSlabBytes = 64 * 1024;
  // The arenas' chunks: a sixteenth of a slab for the first few of a small tree, whole slabs after them.
  static constexpr unsigned kSmallChunkShift = 12;
  static constexpr unsigned kSlabChunkShift = 16;

 private:
  friend class Arena;
  friend class BlockCache;

  explicit JsonHeap(platform::HeapHandle heap) noexcept : heap_(heap) {}
  static JsonHeap* Make() noexcept;

  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kClassCount = kLargestPooled / kGranule;
  static constexpr std::size_t kSlabsPerRegion = 16;

  struct FreeBlock {
    FreeBlock* next;
  };
  // Untouched, zero-filled slab memory that a cache did not use (the rest of its last chunk), kept whole so that the
  // next cache to need fresh memory takes it as its chunk: split into blocks of the largest class it would only
  // serve blocks of that class. Only its first two words are written while it waits.
  struct SpareSpan {
    SpareSpan* next;
    std::size_t bytes;
  };
  // The smallest rest kept as a span (any block class fits in one); smaller rests become free blocks.
  static constexpr std::size_t kSmallestSpan = kLargestPooled;

  static std::size_t ClassOf(std::size_t bytes) noexcept { return (bytes - 1) / kGranule; }
  static std::size_t ClassBytes(std::size_t cls) noexcept { return (cls + 1) * kGranule; }

  void LockPools() noexcept;
  void UnlockPools() noexcept { poolLock_.store(false, std::memory_order_release); }
  // A slab of the kind (detail::SlabHeader), numbered and with its header written; null when none can be had.
  unsigned char* TakeSlabLocked(uint8_t kind, uint8_t chunkShift) noexcept;
  // `bytes` of untouched slab memory (a multiple of kGranule, at most a slab's room); null when no slab can be had.
  void* CarveLocked(std::size_t bytes) noexcept;
  bool NewSlabLocked() noexcept;
  // Takes back the untouched memory [begin, end) that CarveLocked or TakeChunkLocked gave out: the bump pointer moves
  // back when nothing was carved after it, else the memory waits as a SpareSpan. At least kSmallestSpan bytes.
  void ReturnUntouchedLocked(unsigned char* begin, unsigned char* end) noexcept;
  // Untouched memory for a cache: a spare span, else kChunkBytes of the newest slab. Null when no slab can be had.
  unsigned char* TakeChunkLocked(std::size_t chunkBytes, std::size_t* taken) noexcept;
  void* AllocLarge(std::size_t bytes) noexcept;
  // Every call to the private heap's allocation and release is counted here.
  void NoteHeld(std::size_t bytes) noexcept;
  void NoteReleased(std::size_t bytes) noexcept { heldBytes_.fetch_sub(bytes, std::memory_order_relaxed); }
  void FreeLarge(void* block, std::size_t bytes) noexcept;
  // A chunk for an arena (1 << shift bytes, aligned to its size, in an arena slab): its first byte after the slab's
  // header, if it has one; null when no slab can be had. Its memory is not zero-filled. Under the pool lock.
  unsigned char* TakeArenaChunkLocked(unsigned shift, bool* fresh) noexcept;
  void ReturnArenaChunkLocked(unsigned char* chunk, unsigned shift) noexcept;

  platform::HeapHandle heap_;
  std::atomic<bool> poolLock_{false};
  FreeBlock* freeLists_[kClassCount] = {};
  FreeBlock* freeTails_[kClassCount] = {};  // the last block of each list, so that a cache's list joins it at once
  unsigned char* bumpNext_ = nullptr;  // untouched, zero-filled rest of the newest slab
  unsigned char* bumpEnd_ = nullptr;
  unsigned char* regionNext_ = nullptr;  // the next aligned slab of the newest region
  unsigned char* regionEnd_ = nullptr;
  void* regions_ = nullptr;  // chain of regions (each links the previous one at its end), kept for leak checkers
  SpareSpan* spareSpans_ = nullptr;
  FreeBlock* freeChunks_[2] = {};  // arena chunks given back: small ones, whole slabs
  void* keptOutput_ = nullptr;     // the output block a writer gave back, and its size
  std::size_t keptOutputBytes_ = 0;
  std::size_t slabBytes_ = 0;    // counted under the pool lock
  std::size_t pooledLive_ = 0;   // counted under the pool lock
  std::size_t pooledBytes_ = 0;
  std::atomic<std::size_t> largeLive_{0};
  std::atomic<std::size_t> largeBytes_{0};
  std::atomic<std::size_t> arenaLive_{0};   // what finished arenas hold: their chunks and large blocks, and
  std::atomic<std::size_t> arenaBytes_{0};  // the bytes their trees use
  std::atomic<std::size_t> heldBytes_{0};
  std::atomic<std::size_t> peakHeldBytes_{0};
  JsonHeap* nextHeap_ = nullptr;  // chain of every heap made, so that they stay reachable
};

// Allocations and releases of one operation. Blocks freed through the cache are reused by it; what it still holds
// when it is flushed (or destroyed) goes back to the heap's lists in one step. A cache may take its blocks from an
// arena instead (a parse's tree); blocks freed through it that belong to an arena are left to the arena. Not
// thread-safe: one operation of one thread.
class BlockCache {
 public:
  explicit BlockCache(JsonHeap* heap) noexcept : heap_(heap) {}
  // From now on Alloc hands out blocks of the arena (null: of the pools again).
  void AllocateFrom(Arena* arena) noexcept { arena_ = arena; }
  ~BlockCache() { Flush(); }
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  JsonHeap* heap() const noexcept { return heap_; }

  // As JsonHeap::Alloc and JsonHeap::Free (the same blocks: either may free what the other allocated). Alloc is
  // defined with Arena, in json/arena.h, which the units that allocate through a cache include.
  inline void* Alloc(std::size_t bytes) noexcept;
  // As Alloc, for a block its caller fills whole: from an arena it comes without being zero-filled.
  inline void* AllocToFill(std::size_t bytes) noexcept;
  void Free(void* block, std::size_t bytes) noexcept;
  // Gives everything the cache holds back to the heap and brings the heap's counts up to date.
  void Flush() noexcept;

 private:
  using FreeBlock = JsonHeap::FreeBlock;
  static constexpr std::size_t kClassCount = JsonHeap::kClassCount;
  static constexpr std::size_t kChunkBytes = 8 * 1024;

  void* AllocPooled(std::size_t bytes) noexcept;
  void* Refill(std::size_t cls) noexcept;
  // Cuts the untouched rest of the chunk into free blocks of the cache (of at most kLargestPooled bytes each).
  void FreeChunkRest() noexcept;

  JsonHeap* heap_;
  Arena* arena_ = nullptr;
  uint64_t used_ = 0;  // classes whose list below is in use (the others are not initialised)
  FreeBlock* lists_[kClassCount];
  FreeBlock* tails_[kClassCount];
  unsigned char* chunkNext_ = nullptr;  // fresh memory taken from the heap in one piece
  unsigned char* chunkEnd_ = nullptr;
  std::ptrdiff_t liveBlocks_ = 0;  // handed out minus taken back, not yet added to the heap's counts
  std::ptrdiff_t liveBytes_ = 0;
  static_assert(JsonHeap::kClassCount <= 64, "one bit per class");
};

// ---------------------------------------------------------------------------------------------------------------------
// Slabs, and compact references to pooled blocks (64-bit builds)
// ---------------------------------------------------------------------------------------------------------------------
// On 64-bit builds a pooled block can be named by 32 bits: its slab's number and its offset in units of 8 bytes; 0
// names no block. Nodes use this for their parent link, which keeps a node at 24 bytes as on 32-bit builds.
namespace detail {
// The start of every slab. Its size is a whole number of granules on every build, so that every block carved after
// it, and every rest of a slab or chunk, is one too: a rest of 8k + 4 bytes would be listed in the class above it,
// and the block served from it would run into the next slab's header.
struct alignas(8) SlabHeader {
  JsonHeap* heap;
  uint32_t number;     // the slab's number, from 1 (64-bit builds: its entry in gSlabStarts)
  uint8_t kind;        // kPoolSlab or kArenaSlab
  uint8_t chunkShift;  // an arena slab's chunks are 1 << chunkShift bytes, aligned to their size
  uint16_t reserved;
};
static_assert(sizeof(SlabHeader) % 8 == 0, "blocks after the header start on a granule");
inline constexpr uint8_t kPoolSlab = 0;
inline constexpr uint8_t kArenaSlab = 1;

// The header in front of every block of more than kLargestPooled bytes: whether the pools' owner is the heap (a
// block of the private heap of its own) or an arena (in one of its chunks, or a block of its own on its list).
struct alignas(8) LargeHeader {
  LargeHeader* next;   // an arena's list of its own blocks
  std::size_t bytes;   // the block's size, header included, for an arena's own block
  uint32_t owner;      // kLargeOfHeap, kLargeInChunk or kLargeOfArena
  uint32_t reserved;
};
inline constexpr uint32_t kLargeOfHeap = 0x4C48;
inline constexpr uint32_t kLargeInChunk = 0x4C43;
inline constexpr uint32_t kLargeOfArena = 0x4C41;

inline LargeHeader* LargeHeaderOf(void* block) noexcept { return static_cast<LargeHeader*>(block) - 1; }

inline const SlabHeader* SlabOf(const void* block) noexcept {
  return reinterpret_cast<const SlabHeader*>(reinterpret_cast<uintptr_t>(block) &
                                             ~static_cast<uintptr_t>(JsonHeap::kSlabBytes - 1));
}

#if UINTPTR_MAX > 0xFFFFFFFFu
#define XT_JSON_COMPACT_REFERENCES 1
inline constexpr unsigned kSlabShift = 16;
inline constexpr unsigned kOffsetBits = kSlabShift - 3;
inline constexpr uint32_t kMaxSlabs = uint32_t{1} << (32 - kOffsetBits);

static_assert((uintptr_t{1} << kSlabShift) == JsonHeap::kSlabBytes, "slab offsets fit the reference");

// Slab number → slab start; filled as slabs are made, never cleared (slabs live as long as their heap).
extern std::atomic<unsigned char*> gSlabStarts[kMaxSlabs];

inline uint32_t BlockReference(const void* block) noexcept {
  if (block == nullptr) return 0;
  uintptr_t offset = reinterpret_cast<uintptr_t>(block) & (JsonHeap::kSlabBytes - 1);
  return (SlabOf(block)->number << kOffsetBits) | static_cast<uint32_t>(offset >> 3);
}

inline void* BlockAt(uint32_t reference) noexcept {
  if (reference == 0) return nullptr;
  unsigned char* start = gSlabStarts[reference >> kOffsetBits].load(std::memory_order_relaxed);
  return start + (static_cast<std::size_t>(reference & ((1u << kOffsetBits) - 1)) << 3);
}
#endif

// True for a block (of at most kLargestPooled bytes, or of more) that an arena's memory holds: freeing it alone does
// nothing.
inline bool InArena(const void* block, std::size_t bytes) noexcept {
  if (bytes > JsonHeap::kLargestPooled) return LargeHeaderOf(const_cast<void*>(block))->owner != kLargeOfHeap;
  return SlabOf(block)->kind == kArenaSlab;
}
}  // namespace detail

inline JsonHeap* JsonHeap::Of(const void* pooledBlock) noexcept { return detail::SlabOf(pooledBlock)->heap; }

}  // namespace xt::json
