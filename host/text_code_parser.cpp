// The host's text-code parser object, which "创建青柚文本代码解析类对象" hands out through a host variable.
//
// Its operations have the contract's signatures (XtTextCodeParserTable: stdcall on i686, the object first). What
// they compute is the host's choice; this host answers recognisably, so a test can tell its object from a caller's
// own fallback: operations 1, 3 and 4 return first + second, first - second and first * second (wrapping), the text
// operations "host:" followed by their arguments. Every operation is recorded as a call named
// "TextCodeParser.<operation>". A text result lives in the object until its next text operation.
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "contract/host_contract.h"
#include "host/stand_in_core.h"

namespace xt::host {

namespace {

struct HostParser {
  XtTextCodeParser base;  // first, so the object pointer is the contract's object pointer
  std::string* lastText;
};

std::atomic<int> gLiveCopies{0};

std::mutex& Mutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: the plugin may release copies at exit
  return *mutex;
}

std::set<const void*>& LiveCopies() {
  static auto* copies = new std::set<const void*>;
  return *copies;
}

HostParser* Of(const XtTextCodeParser* self) {
  return reinterpret_cast<HostParser*>(const_cast<XtTextCodeParser*>(self));
}

constexpr ArgShape kPair[] = {row::I32("first"), row::I32("second")};
constexpr ArgShape kOneText[] = {row::Txt("text")};
constexpr ArgShape kOneValue[] = {row::I32("value")};

void Record(const char* operation, const XtTextCodeParser* self, std::initializer_list<int64_t> integers,
            const ArgShape* layouts, const char* text, ResultKind result, std::string resultText, int64_t resultInteger,
            std::string note = {}) {
  RecordedCall call;
  call.function = kTextCodeParserOperation;
  call.apiName = std::string("TextCodeParser.") + operation;
  call.object = reinterpret_cast<uintptr_t>(self);
  std::size_t position = 1;
  for (int64_t value : integers) {
    RecordedArgument arg;
    arg.shape = layouts[position - 1];
    arg.position = position++;
    arg.width = 4;
    arg.integer = value;
    call.arguments.push_back(arg);
  }
  if (text != nullptr || layouts == kOneText) {
    RecordedArgument arg;
    arg.shape = kOneText[0];
    arg.position = position;
    arg.width = sizeof(void*);
    arg.address = reinterpret_cast<uintptr_t>(text);
    arg.null = text == nullptr;
    if (text) arg.bytes = text;
    call.arguments.push_back(arg);
  }
  call.result = result;
  call.resultText = std::move(resultText);
  call.resultInteger = resultInteger;
  // Every note here is the caller's mistake: a null Text, destroying what is not its copy.
  if (!note.empty()) {
    call.faults.push_back(note);
    call.notes.push_back(std::move(note));
  }
  detail::RecordExtraCall(std::move(call));
}

const char* KeepText(const XtTextCodeParser* self, std::string text) {
  std::lock_guard lock(Mutex());
  *Of(self)->lastText = std::move(text);
  return Of(self)->lastText->c_str();
}

int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

void XT_HOST_CALL Destroy(XtTextCodeParser* self);
XtTextCodeParser* XT_HOST_CALL Copy(const XtTextCodeParser* self);

int32_t XT_HOST_CALL Operation1(XtTextCodeParser* self, int32_t first, int32_t second) {
  int32_t result = Wrap(int64_t{first} + second);
  Record("operation1", self, {first, second}, kPair, nullptr, ResultKind::Int32, {}, result);
  return result;
}

const char* XT_HOST_CALL Operation2(XtTextCodeParser* self, int32_t first, int32_t second) {
  std::string text = "host:" + std::to_string(first) + "," + std::to_string(second);
  Record("operation2", self, {first, second}, kPair, nullptr, ResultKind::Text, text, 0);
  return KeepText(self, std::move(text));
}

int32_t XT_HOST_CALL Operation3(XtTextCodeParser* self, int32_t first, int32_t second) {
  int32_t result = Wrap(int64_t{first} - second);
  Record("operation3", self, {first, second}, kPair, nullptr, ResultKind::Int32, {}, result);
  return result;
}

int32_t XT_HOST_CALL Operation4(XtTextCodeParser* self, int32_t first, int32_t second) {
  int32_t result = Wrap(int64_t{first} * second);
  Record("operation4", self, {first, second}, kPair, nullptr, ResultKind::Int32, {}, result);
  return result;
}

const char* XT_HOST_CALL Operation5(XtTextCodeParser* self, const char* text) {
  std::string result = std::string("host:") + (text ? text : "");
  Record("operation5", self, {}, kOneText, text, ResultKind::Text, result, 0,
         text ? std::string() : "a Text passed as a null pointer");
  return KeepText(self, std::move(result));
}

const char* XT_HOST_CALL Operation6(XtTextCodeParser* self, int32_t value) {
  std::string text = "host:" + std::to_string(value);
  Record("operation6", self, {value}, kOneValue, nullptr, ResultKind::Text, text, 0);
  return KeepText(self, std::move(text));
}

const XtTextCodeParserTable kTable = {Destroy, Copy, Operation1, Operation2, Operation3,
                                      Operation4, Operation5, Operation6};

std::string gOriginalText;
HostParser gOriginal = {{&kTable}, &gOriginalText};
XtTextCodeParser* gVariable = &gOriginal.base;  // the host variable whose address the host function returns

void XT_HOST_CALL Destroy(XtTextCodeParser* self) {
  bool live = false;
  {
    std::lock_guard lock(Mutex());
    live = LiveCopies().erase(self) == 1;
  }
  Record("destroy", self, {}, nullptr, nullptr, ResultKind::None, {}, 0,
         live ? std::string()
              : self == &gOriginal.base ? "destroy called on the host's own object (only copies are the caller's)"
                                        : "destroy called on an object that is not a live copy");
  if (!live) return;
  HostParser* parser = Of(self);
  delete parser->lastText;
  delete parser;
  --gLiveCopies;
}

XtTextCodeParser* XT_HOST_CALL Copy(const XtTextCodeParser* self) {
  auto* copy = new HostParser{{&kTable}, new std::string};
  {
    std::lock_guard lock(Mutex());
    LiveCopies().insert(copy);
  }
  ++gLiveCopies;
  Record("copy", self, {}, nullptr, nullptr, ResultKind::Address, {}, static_cast<int64_t>(reinterpret_cast<uintptr_t>(copy)));
  return &copy->base;
}

}  // namespace

namespace detail {
uintptr_t TextCodeParserVariableAddress() noexcept { return reinterpret_cast<uintptr_t>(&gVariable); }
}  // namespace detail

int LiveTextCodeParserCopies() noexcept { return gLiveCopies.load(); }

}  // namespace xt::host
