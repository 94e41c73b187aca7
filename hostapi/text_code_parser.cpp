// TextCodeParser. The plugin's own class has no state: it is represented by a null object pointer, and its six
// operations are answered here without any call.
#include "hostapi/text_code_parser.h"

#include <cstring>
#include <utility>

#include "hostapi/host_call.h"

namespace xt::hostapi {

namespace {

template <typename Function>
uintptr_t AddressOf(Function function) noexcept {
  return reinterpret_cast<uintptr_t>(function);
}

// The table of a host-made object, or null when the object or its table is missing.
const XtTextCodeParserTable* TableOf(const XtTextCodeParser* object) noexcept {
  return object != nullptr ? object->table : nullptr;
}

XtTextCodeParser* CopyObject(const XtTextCodeParser* object) noexcept {
  const XtTextCodeParserTable* table = TableOf(object);
  if (table == nullptr || table->copy == nullptr) return nullptr;
  return CallHostFunction<XtTextCodeParser*>(AddressOf(table->copy), object);
}

void DestroyObject(XtTextCodeParser* object) noexcept {
  const XtTextCodeParserTable* table = TableOf(object);
  if (table == nullptr || table->destroy == nullptr) return;
  CallHostFunction<void>(AddressOf(table->destroy), object);
}

}  // namespace

TextCodeParser::TextCodeParser() noexcept : object_(nullptr) {}

TextCodeParser::TextCodeParser(XtTextCodeParser* object) noexcept : object_(object) {}

TextCodeParser::TextCodeParser(const TextCodeParser& other) noexcept : object_(CopyObject(other.object_)) {}

TextCodeParser::TextCodeParser(TextCodeParser&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}

TextCodeParser& TextCodeParser::operator=(const TextCodeParser& other) noexcept {
  if (this != &other) {
    XtTextCodeParser* copy = CopyObject(other.object_);
    DestroyObject(object_);
    object_ = copy;
  }
  return *this;
}

TextCodeParser& TextCodeParser::operator=(TextCodeParser&& other) noexcept {
  if (this != &other) {
    DestroyObject(object_);
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

TextCodeParser::~TextCodeParser() { DestroyObject(object_); }

TextCodeParser TextCodeParser::CopyFromHostVariable(uintptr_t variableAddress) noexcept {
  if (variableAddress == 0) return TextCodeParser();
  // Read the host's reference; the host's variable is never written.
  XtTextCodeParser* hostObject = nullptr;
  std::memcpy(&hostObject, reinterpret_cast<const void*>(variableAddress), sizeof hostObject);
  return TextCodeParser(CopyObject(hostObject));
}

bool TextCodeParser::IsOwnObject() const noexcept { return object_ == nullptr; }

int32_t TextCodeParser::Operation1(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr || table->operation1 == nullptr) return 0;
  return CallHostFunction<int32_t>(AddressOf(table->operation1), object_, first, second);
}

Text TextCodeParser::Operation2(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr || table->operation2 == nullptr) return Text();
  return Text(CallHostFunction<const char*>(AddressOf(table->operation2), object_, first, second));
}

int32_t TextCodeParser::Operation3(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr || table->operation3 == nullptr) return 0;
  return CallHostFunction<int32_t>(AddressOf(table->operation3), object_, first, second);
}

int32_t TextCodeParser::Operation4(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr || table->operation4 == nullptr) return 0;
  return CallHostFunction<int32_t>(AddressOf(table->operation4), object_, first, second);
}

Text TextCodeParser::Operation5(TextArg text) noexcept {
  if (object_ == nullptr) return Text(text.view());  // the plugin's own object returns a copy of its argument
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr || table->operation5 == nullptr) return Text();
  return Text(CallHostFunction<const char*>(AddressOf(table->operation5), object_, text.c_str()));
}

Text TextCodeParser::Operation6(int32_t value) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr || table->operation6 == nullptr) return Text();
  return Text(CallHostFunction<const char*>(AddressOf(table->operation6), object_, value));
}

}  // namespace xt::hostapi
