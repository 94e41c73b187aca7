#include "http/detail/body_reader.h"

#include <cstring>

#include "contract/host_contract.h"
#include "platform/host_block.h"

namespace xt::http::detail {

namespace {

using platform::HttpError;

constexpr std::size_t kHeader = sizeof(XtBytesBlock);
// The least room offered to one read once the size is not known: one delivery of the Linux transport's receive
// buffer fits whole, so it lands in place.
constexpr std::size_t kMinimumRoom = 256 * 1024;
constexpr std::size_t kFirstGrowth = 64 * 1024;
// A block that was made larger than its body gives back what is left when that is at least this much.
constexpr std::size_t kShrinkSlack = 4096;

// The body under construction: a host block {1, n, bytes} whose header is written when it is taken.
class BodyBlock {
 public:
  BodyBlock() = default;
  BodyBlock(const BodyBlock&) = delete;
  BodyBlock& operator=(const BodyBlock&) = delete;
  ~BodyBlock() { platform::HostBlockFree(block_); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t room() const { return capacity_ - size_; }
  char* end() { return reinterpret_cast<char*>(block_) + kHeader + size_; }
  void Commit(std::size_t n) { size_ += n; }

  // Makes the capacity `capacity` (never less than the size); false when the memory cannot be had.
  bool Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    void* grown = block_ == nullptr ? platform::HostBlockAllocUninitialised(kHeader + capacity)
                                    : platform::HostBlockResize(block_, kHeader + capacity);
    if (grown == nullptr) return false;
    block_ = static_cast<XtBytesBlock*>(grown);
    capacity_ = capacity;
    platform::HttpPrepareBodyBlock(reinterpret_cast<char*>(block_) + kHeader, capacity_);
    return true;
  }

  // The body as Bytes; the block is given up (the empty Bytes for an empty body).
  Bytes Take() {
    if (size_ == 0) return Bytes();
    if (capacity_ - size_ >= kShrinkSlack) {
      // Shrinking keeps the block where it is on both allocators; a refusal only keeps the slack.
      if (void* shrunk = platform::HostBlockResize(block_, kHeader + size_)) block_ = static_cast<XtBytesBlock*>(shrunk);
    }
    block_->one = 1;
    block_->length = static_cast<int32_t>(size_);
    XtBytesBlock* block = block_;
    block_ = nullptr;
    size_ = capacity_ = 0;
    return Bytes::Adopt(block);
  }

 private:
  XtBytesBlock* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The capacity to grow to when the block is full: the announced length once kPresizeLimit bytes of it have
// arrived (the server has shown it sends), else twice the capacity; never past the maximum.
std::size_t NextCapacity(const BodyBlock& block, const platform::HttpAnswer& answer, std::size_t maxBytes) {
  if (answer.lengthKnown) return static_cast<std::size_t>(answer.length);  // at most maxBytes, checked first
  std::size_t capacity = block.capacity();
  std::size_t wanted = capacity < kFirstGrowth ? kFirstGrowth : (capacity > maxBytes / 2 ? maxBytes : capacity * 2);
  if (wanted - block.size() < kMinimumRoom) wanted = block.size() + kMinimumRoom;
  return wanted > maxBytes ? maxBytes : wanted;
}

}  // namespace

BodyResult ReadBody(platform::HttpRequest* request, const BodyLimits& limits) noexcept {
  BodyResult result;
  const platform::HttpAnswer answer = platform::HttpAnswerOf(request);
  const std::size_t maxBytes = limits.maxBytes < Bytes::kMaxLength ? limits.maxBytes : Bytes::kMaxLength;
  if (answer.lengthKnown && answer.length > maxBytes) {
    result.error = HttpError::kTooLarge;  // refused before a byte is read
    return result;
  }
  BodyBlock block;
  if (answer.lengthKnown && answer.length > 0) {
    std::size_t presize = answer.length < kPresizeLimit ? static_cast<std::size_t>(answer.length) : kPresizeLimit;
    if (!block.Reserve(presize)) {
      result.error = HttpError::kNoMemory;
      return result;
    }
  }
  for (;;) {
    HttpError read = HttpError::kNone;
    std::size_t got = 0;
    bool atAnnouncedEnd = answer.lengthKnown && block.size() >= answer.length;
    if (block.size() == maxBytes || atAnnouncedEnd) {
      // One more byte tells a body of exactly this size from a larger one (the transports end a body at its
      // Content-Length, so there the read only confirms the end).
      char probe = 0;
      read = platform::HttpRead(request, &probe, 1, &got, limits.deadline);
      if (read == HttpError::kNone && got > 0) read = atAnnouncedEnd ? HttpError::kProtocol : HttpError::kTooLarge;
    } else {
      if (block.room() == 0 || (block.room() < kMinimumRoom && !answer.lengthKnown)) {
        if (!block.Reserve(NextCapacity(block, answer, maxBytes))) read = HttpError::kNoMemory;
      }
      if (read == HttpError::kNone) {
        std::size_t ask = block.room();
        if (ask > maxBytes - block.size()) ask = maxBytes - block.size();
        read = platform::HttpRead(request, block.end(), ask, &got, limits.deadline);
        if (read == HttpError::kNone) block.Commit(got);
      }
    }
    if (read != HttpError::kNone) {
      result.error = read;
      break;
    }
    if (got == 0) {
      result.complete = true;
      break;
    }
  }
  result.body = block.Take();
  return result;
}

}  // namespace xt::http::detail
