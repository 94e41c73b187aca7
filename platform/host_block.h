// Host blocks: memory that crosses the host boundary (Text, Bytes, array blocks, copied records).
//
// The host allocates the blocks it stores through address arguments with HeapAlloc(GetProcessHeap(), 0, n) on
// Windows and malloc on Linux, so the plugin allocates and frees every such block with the same calls. Thread-safe.
#pragma once

#include <cstddef>

namespace xt::platform {

// A zero-filled block of `bytes` bytes from the process heap (Windows) or malloc (Linux); null on failure.
void* HostBlockAlloc(std::size_t bytes) noexcept;

// A block of `bytes` bytes from the same allocator whose content is left as the allocator gives it (for a block that
// is about to be filled whole, such as a body read from the network); null on failure.
void* HostBlockAllocUninitialised(std::size_t bytes) noexcept;

// Resizes a block made by one of the calls above to `bytes` bytes, moving it when it must (the content is kept up to
// the smaller size; bytes beyond it are not initialised). Null on failure, and the block is left as it was.
void* HostBlockResize(void* block, std::size_t bytes) noexcept;

// Releases a block made by HostBlockAlloc or by the host; null is ignored.
void HostBlockFree(void* block) noexcept;

}  // namespace xt::platform
