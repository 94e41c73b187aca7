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

// True when `pointer`, handed out by the host, can be where something of the host's lives: the bounds of a host
// function's address (outside the lowest and the top 64 KiB, never mapped), which hold for its variables, objects
// and tables alike. Anything else (null, a small number, a negative one) refers to nothing and is never read.
template <typename Pointer>
bool IsHostPointer(Pointer pointer) noexcept {
  return IsHostFunctionAddress(AddressOf(pointer));
}

// The table of a host-made object, or null when the object or its table is missing.
const XtTextCodeParserTable* TableOf(const XtTextCodeParser* object) noexcept {
  if (!IsHostPointer(object) || !IsHostPointer(object->table)) return nullptr;
  return object->table;
}

// Calls the operation at `function` of a host-made object, or answers `none` when the object, its table or the
// operation is missing.
template <typename Result, typename Function, typename... Arguments>
Result CallOperation(Function function, Result none, Arguments... arguments) noexcept {
  if (!IsHostPointer(function)) return none;
  return CallHostFunction<Result>(AddressOf(function), arguments...);
}

XtTextCodeParser* CopyObject(const XtTextCodeParser* object) noexcept {
  const XtTextCodeParserTable* table = TableOf(object);
  if (table == nullptr) return nullptr;
  XtTextCodeParser* copy = CallOperation<XtTextCodeParser*>(table->copy, nullptr, object);
  return IsHostPointer(copy) ? copy : nullptr;
}

void DestroyObject(XtTextCodeParser* object) noexcept {
  const XtTextCodeParserTable* table = TableOf(object);
  if (table == nullptr || !IsHostPointer(table->destroy)) return;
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
  if (!IsHostFunctionAddress(variableAddress)) return TextCodeParser();
  // Read the host's reference; the host's variable is never written.
  XtTextCodeParser* hostObject = nullptr;
  std::memcpy(&hostObject, reinterpret_cast<const void*>(variableAddress), sizeof hostObject);
  return TextCodeParser(CopyObject(hostObject));
}

bool TextCodeParser::IsOwnObject() const noexcept { return object_ == nullptr; }

int32_t TextCodeParser::Operation1(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  return table == nullptr ? 0 : CallOperation<int32_t>(table->operation1, 0, object_, first, second);
}

Text TextCodeParser::Operation2(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr) return Text();
  return Text(CallOperation<const char*>(table->operation2, nullptr, object_, first, second));
}

int32_t TextCodeParser::Operation3(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  return table == nullptr ? 0 : CallOperation<int32_t>(table->operation3, 0, object_, first, second);
}

int32_t TextCodeParser::Operation4(int32_t first, int32_t second) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  return table == nullptr ? 0 : CallOperation<int32_t>(table->operation4, 0, object_, first, second);
}

Text TextCodeParser::Operation5(TextArg text) noexcept {
  if (object_ == nullptr) return Text(text.view());  // the plugin's own object returns a copy of its argument
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr) return Text();
  return Text(CallOperation<const char*>(table->operation5, nullptr, object_, text.c_str()));
}

Text TextCodeParser::Operation6(int32_t value) noexcept {
  const XtTextCodeParserTable* table = TableOf(object_);
  if (table == nullptr) return Text();
  return Text(CallOperation<const char*>(table->operation6, nullptr, object_, value));
}

}  // namespace xt::hostapi
