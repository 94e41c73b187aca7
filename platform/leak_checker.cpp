/*
 * Hands an object's address to LeakSanitizer in AddressSanitizer builds and does nothing in
 * others.
 */
#include "platform/leak_checker.h"

#if defined(__SANITIZE_ADDRESS__)
#define XT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested, because a compiler without __has_feature could not parse the call.
#define XT_LEAK_CHECKED 1
#endif
#endif
#if defined(XT_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace xt::platform {

void KeepForProcessLifetime(const void* object) noexcept {
#if defined(XT_LEAK_CHECKED)
  __lsan_ignore_object(object);
#else
  static_cast<void>(object);
#endif
}

}  // namespace xt::platform
