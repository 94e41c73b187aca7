// TextCodeParser: the host's text-code parser object, as "创建青柚文本代码解析类对象" hands it out.
//
// The object is the contract's XtTextCodeParser: a pointer to an operation table (destroy, copy, six operations),
// every operation taking the object first, stdcall on i686. A TextCodeParser owns one such object: either a copy the
// host made with its own copy operation, or an object of the plugin's own class whose six operations do nothing
// (the first, third and fourth return 0, the second and sixth an empty Text, the fifth a copy of its argument).
//
// Calls into a host-made object go through the same stack-restoring thunk as host API functions. Text results are
// copied at once and belong to the caller. One TextCodeParser is not thread-safe; distinct ones are independent.
#pragma once

#include <cstdint>

#include "contract/host_contract.h"
#include "hostapi/arguments.h"
#include "platform/text.h"

namespace xt::hostapi {

class TextCodeParser {
 public:
  // An object of the plugin's own class.
  TextCodeParser() noexcept;
  // Takes over `object` (made by a host's copy operation, now owned by this TextCodeParser). Null gives the
  // plugin's own object.
  explicit TextCodeParser(XtTextCodeParser* object) noexcept;
  // A copy made by the object's own copy operation (the plugin's own object when that yields null).
  TextCodeParser(const TextCodeParser& other) noexcept;
  TextCodeParser(TextCodeParser&& other) noexcept;
  TextCodeParser& operator=(const TextCodeParser& other) noexcept;
  TextCodeParser& operator=(TextCodeParser&& other) noexcept;
  // Releases the object through its own destroy operation.
  ~TextCodeParser();

  // A copy of the object the host variable at `variableAddress` refers to, made with that object's copy operation
  // and never writing the host's variable. The address, the object, its table and its operations are taken only
  // within the bounds of a host function's address (IsHostFunctionAddress, hostapi/host_call.h: outside the lowest
  // and the top 64 KiB), so a large-address-aware host's addresses at or above 0x80000000 count, and 0, 1, 4096 or
  // a negative answer is never read. The plugin's own object when the address is outside those bounds, the variable
  // holds no object, the object has no copy operation, or the copy yields none.
  static TextCodeParser CopyFromHostVariable(uintptr_t variableAddress) noexcept;

  // The six operations, named by their place in the object's table: the contract gives them no meaning, only their
  // argument and result kinds, and what the host's own bodies do is the host's.
  int32_t Operation1(int32_t first, int32_t second) noexcept;
  Text Operation2(int32_t first, int32_t second) noexcept;
  int32_t Operation3(int32_t first, int32_t second) noexcept;
  int32_t Operation4(int32_t first, int32_t second) noexcept;
  Text Operation5(TextArg text) noexcept;
  Text Operation6(int32_t value) noexcept;

  // True when the object is the plugin's own (the host made none).
  bool IsOwnObject() const noexcept;
  // The host-made object, or null for the plugin's own object (which needs no state of its own).
  const XtTextCodeParser* object() const noexcept { return object_; }

 private:
  XtTextCodeParser* object_;
};

}  // namespace xt::hostapi
