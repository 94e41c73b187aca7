// Marks for AddressSanitizer, internal to json/: memory of the JSON heap that is free (pooled blocks on a free list,
// slab memory not yet handed out, arena blocks freed alone, chunks given back) is poisoned, so that a use after free
// inside the heap is reported as it would be for blocks of the C allocator. Without AddressSanitizer they do nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XT_JSON_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define XT_JSON_ASAN 1
#endif

#if defined(XT_JSON_ASAN)
#include <sanitizer/asan_interface.h>
#define XT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define XT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define XT_POISON(p, n) ((void)(p), (void)(n))
#define XT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
