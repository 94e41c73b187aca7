/*
 * Loads JSON text into the tree a document owns, and frees that tree. The byte and UTF-16 entry
 * points wrap their text in a WideArgument before the lock is taken, then go through one of two
 * helpers: LoadInto puts a new root in place first, ParseInto reuses the root that is there. Both
 * make the lock ready and then hold it through the parse. Close undoes this, freeing the tree
 * under the lock and deleting the lock last.
 */
#include "json/json_document.h"

#include "json/text_conversion.h"

namespace xt::json {

namespace {

// The steps Load and LoadW share: a fresh empty Object root from the module's heap replaces the old tree, then the
// text, when given, is parsed into it.
bool LoadInto(JsonDocument& document, platform::RecursiveLock& lock,
              const detail::WideArgument* text, int32_t options, int32_t* errorCode, int32_t* errorPosition) noexcept {
  document.InitLock();
  platform::LockGuard guard(lock);
  JsonHeap* heap = JsonHeap::Module();
  // Allocated before the old tree is freed, so a failure here leaves the document as it was;
  // errorPosition is not written then.
  JsonNode* fresh = heap ? NewObjectNode(heap) : nullptr;
  if (fresh == nullptr) {
    if (errorCode) *errorCode = kParseNoMemory;
    return false;
  }
  FreeNode(document.GetRoot());
  document.SetRoot(fresh);
  if (text == nullptr) return true;  // nothing parsed, the outputs untouched
  // The root has been replaced by now, so a text that could not be converted leaves an empty
  // Object, not the old tree.
  if (!text->ok()) {
    if (errorCode) *errorCode = kParseNoMemory;
    if (errorPosition) *errorPosition = 0;
    return false;
  }
  int32_t position = 0;
  int32_t code = ParseJson(fresh, text->ParseInput(), options, &position);
  if (errorCode) *errorCode = code;
  if (errorPosition) *errorPosition = position;
  return code == kParseOk;
}

// Unlike in LoadInto, a failed conversion leaves the present tree alone, because ParseJson is not
// called; the outputs then get kParseNoMemory and position 0.
bool ParseInto(JsonDocument& document, platform::RecursiveLock& lock, const detail::WideArgument& text,
               int32_t options, int32_t* errorCode, int32_t* errorPosition) noexcept {
  document.InitLock();
  platform::LockGuard guard(lock);
  if (!document.HasRoot()) {
    JsonHeap* heap = JsonHeap::Module();
    JsonNode* fresh = heap ? NewObjectNode(heap) : nullptr;
    if (fresh != nullptr) document.SetRoot(fresh);  // without a root the parse below reports "no input"
  }
  int32_t position = 0;
  int32_t code = text.ok() ? ParseJson(document.GetRoot(), text.ParseInput(), options, &position) : kParseNoMemory;
  if (errorCode) *errorCode = code;
  if (errorPosition) *errorPosition = position;
  return code == kParseOk;
}

}  // namespace

JsonDocument::~JsonDocument() { JsonDocument::Close(); }

bool JsonDocument::Load(std::optional<std::string_view> text, int32_t options, int32_t* errorCode,
                        int32_t* errorPosition) noexcept {
  if (!text) return LoadInto(*this, lock_, nullptr, options, errorCode, errorPosition);
  detail::WideArgument wide(*text);
  return LoadInto(*this, lock_, &wide, options, errorCode, errorPosition);
}

bool JsonDocument::LoadW(std::optional<std::u16string_view> text, int32_t options, int32_t* errorCode,
                         int32_t* errorPosition) noexcept {
  if (!text) return LoadInto(*this, lock_, nullptr, options, errorCode, errorPosition);
  detail::WideArgument wide(*text);
  return LoadInto(*this, lock_, &wide, options, errorCode, errorPosition);
}

void JsonDocument::Close() noexcept {
  // Without a root or a ready lock there is nothing to take, so a second Close stops here.
  if (Root() == nullptr || (IsLockReady() & 1) == 0) return;
  {
    platform::LockGuard guard(lock_);
    FreeNode(Root());
    SetRoot(nullptr);
  }
  // The inner scope has released the guard by now; deleting the lock inside it would leave the
  // guard to unlock a deleted lock.
  DeleteLock();
}

bool JsonDocument::ParseW(std::u16string_view text, int32_t options, int32_t* errorCode,
                          int32_t* errorPosition) noexcept {
  detail::WideArgument wide(text);
  return ParseInto(*this, lock_, wide, options, errorCode, errorPosition);
}

bool JsonDocument::Parse(std::string_view text, int32_t options, int32_t* errorCode, int32_t* errorPosition) noexcept {
  detail::WideArgument wide(text);
  return ParseInto(*this, lock_, wide, options, errorCode, errorPosition);
}

}  // namespace xt::json
