#include "kit/information_reply.h"

#include <utility>

namespace xt::kit {

const char* InformationReply::Keep(Text reply) noexcept {
  platform::LockGuard hold(lock_);
  reply_ = std::move(reply);
  // The empty Text's c_str() is a static "", which stays valid whatever happens to reply_.
  return reply_.c_str();
}

}  // namespace xt::kit
