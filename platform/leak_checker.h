// Telling the leak checker (AddressSanitizer's, in the sanitizer builds) about an object that is kept for the life of
// the process on purpose: it, and everything reachable from it, is not reported as leaked. Does nothing in the other
// builds. Thread-safe.
#pragma once

namespace xt::platform {

void KeepForProcessLifetime(const void* object) noexcept;

}  // namespace xt::platform
