#include "bot/event_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/host_block.h"

namespace xt::bot {

namespace {

// Where a record keeps its Text and Bytes pointers. The pointer fields are read and written through memcpy: the
// i686 records are packed, and the copy's pointers are the plugin's own although the contract declares them const.
struct PointerFields {
  std::span<const std::size_t> texts;
  std::span<const std::size_t> bytes;
};

constexpr std::size_t kGroupMessageTexts[] = {
    offsetof(XtGroupMessageEvent, text32),         offsetof(XtGroupMessageEvent, text36),
    offsetof(XtGroupMessageEvent, text72),         offsetof(XtGroupMessageEvent, messageContent),
    offsetof(XtGroupMessageEvent, text80),         offsetof(XtGroupMessageEvent, text96),
    offsetof(XtGroupMessageEvent, text104)};
constexpr std::size_t kGroupMessageBytes[] = {offsetof(XtGroupMessageEvent, bytes100)};
constexpr PointerFields kGroupMessageFields{kGroupMessageTexts, kGroupMessageBytes};

constexpr std::size_t kPrivateMessageTexts[] = {
    offsetof(XtPrivateMessageEvent, text68), offsetof(XtPrivateMessageEvent, text104),
    offsetof(XtPrivateMessageEvent, text108), offsetof(XtPrivateMessageEvent, text116)};
constexpr std::size_t kPrivateMessageBytes[] = {offsetof(XtPrivateMessageEvent, bytes92),
                                                offsetof(XtPrivateMessageEvent, bytes112)};
constexpr PointerFields kPrivateMessageFields{kPrivateMessageTexts, kPrivateMessageBytes};

constexpr std::size_t kFrameworkEventTexts[] = {offsetof(XtFrameworkEvent, text44), offsetof(XtFrameworkEvent, text48),
                                                offsetof(XtFrameworkEvent, text52), offsetof(XtFrameworkEvent, text56)};
constexpr PointerFields kFrameworkEventFields{kFrameworkEventTexts, {}};

void* PointerAt(const unsigned char* record, std::size_t offset) noexcept {
  void* pointer = nullptr;
  std::memcpy(&pointer, record + offset, sizeof pointer);
  return pointer;
}

void SetPointerAt(unsigned char* record, std::size_t offset, void* pointer) noexcept {
  std::memcpy(record + offset, &pointer, sizeof pointer);
}

// A new copy of a zero-terminated string, terminator included; null when memory runs out.
void* CopyString(const char* text) noexcept {
  std::size_t n = std::strlen(text) + 1;
  void* copy = platform::HostBlockAlloc(n);
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// A new copy of a Bytes block (header and data); a negative length copies as {1, 0}. Null when memory runs out.
void* CopyBytesBlock(const XtBytesBlock* block) noexcept {
  if (block->length < 0) {
    auto* empty = static_cast<XtBytesBlock*>(platform::HostBlockAlloc(sizeof(XtBytesBlock)));
    if (empty != nullptr) *empty = XtBytesBlock{1, 0};
    return empty;
  }
  std::size_t n = sizeof(XtBytesBlock) + static_cast<std::size_t>(block->length);
  void* copy = platform::HostBlockAlloc(n);
  if (copy != nullptr) std::memcpy(copy, block, n);
  return copy;
}

void ReleaseRecord(unsigned char* record, const PointerFields& fields) noexcept {
  if (record == nullptr) return;
  for (std::size_t offset : fields.texts) platform::HostBlockFree(PointerAt(record, offset));
  for (std::size_t offset : fields.bytes) platform::HostBlockFree(PointerAt(record, offset));
  platform::HostBlockFree(record);
}

unsigned char* CopyRecord(const void* hostRecord, std::size_t size, const PointerFields& fields) noexcept {
  auto* copy = static_cast<unsigned char*>(platform::HostBlockAlloc(size));
  if (copy == nullptr) return nullptr;
  if (hostRecord == nullptr) return copy;  // all zero: null texts, empty numbers
  const auto* source = static_cast<const unsigned char*>(hostRecord);
  std::memcpy(copy, source, size);
  // The pointers copied above are the host's; each is replaced by a copy of its own (or null) before anything can
  // fail, so that a release of a half-made copy frees only the plugin's blocks.
  for (std::size_t offset : fields.texts) SetPointerAt(copy, offset, nullptr);
  for (std::size_t offset : fields.bytes) SetPointerAt(copy, offset, nullptr);
  bool complete = true;
  for (std::size_t offset : fields.texts) {
    const auto* text = static_cast<const char*>(PointerAt(source, offset));
    if (text == nullptr) continue;
    void* own = CopyString(text);
    complete = complete && own != nullptr;
    SetPointerAt(copy, offset, own);
  }
  for (std::size_t offset : fields.bytes) {
    const auto* block = static_cast<const XtBytesBlock*>(PointerAt(source, offset));
    if (block == nullptr) continue;
    void* own = CopyBytesBlock(block);
    complete = complete && own != nullptr;
    SetPointerAt(copy, offset, own);
  }
  if (!complete) {
    ReleaseRecord(copy, fields);
    return nullptr;
  }
  return copy;
}

}  // namespace

XtGroupMessageEvent* CopyGroupMessageEvent(const XtGroupMessageEvent* hostRecord) noexcept {
  return reinterpret_cast<XtGroupMessageEvent*>(CopyRecord(hostRecord, sizeof(XtGroupMessageEvent), kGroupMessageFields));
}
void ReleaseGroupMessageEvent(XtGroupMessageEvent* copy) noexcept {
  ReleaseRecord(reinterpret_cast<unsigned char*>(copy), kGroupMessageFields);
}

XtPrivateMessageEvent* CopyPrivateMessageEvent(const XtPrivateMessageEvent* hostRecord) noexcept {
  return reinterpret_cast<XtPrivateMessageEvent*>(
      CopyRecord(hostRecord, sizeof(XtPrivateMessageEvent), kPrivateMessageFields));
}
void ReleasePrivateMessageEvent(XtPrivateMessageEvent* copy) noexcept {
  ReleaseRecord(reinterpret_cast<unsigned char*>(copy), kPrivateMessageFields);
}

XtFrameworkEvent* CopyFrameworkEvent(const XtFrameworkEvent* hostRecord) noexcept {
  return reinterpret_cast<XtFrameworkEvent*>(CopyRecord(hostRecord, sizeof(XtFrameworkEvent), kFrameworkEventFields));
}
void ReleaseFrameworkEvent(XtFrameworkEvent* copy) noexcept {
  ReleaseRecord(reinterpret_cast<unsigned char*>(copy), kFrameworkEventFields);
}

}  // namespace xt::bot
