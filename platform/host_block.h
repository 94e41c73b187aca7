// Host blocks: memory that crosses the host boundary (Text, Bytes, array blocks, copied records).
//
// The host allocates the blocks it stores through address arguments with HeapAlloc(GetProcessHeap(), 0, n) on
// Windows and malloc on Linux, so the plugin allocates and frees every such block with the same calls. Thread-safe.
#pragma once

#include <cstddef>

namespace xt::platform {

// A zero-filled block of `bytes` bytes from the process heap (Windows) or malloc (Linux); null on failure.
void* HostBlockAlloc(std::size_t bytes) noexcept;

// Releases a block made by HostBlockAlloc or by the host; null is ignored.
void HostBlockFree(void* block) noexcept;

}  // namespace xt::platform
