// The call core behind every HostApi operation (internal; included by the family units only).
//
// Invoke<Hooks, Result, Parameters...> runs the call sequence of one operation:
//   1. Hooks::Prepare(parameters...)              preparations (clamps, forms, emptied arrays), before the lookup
//   2. the wire arguments                         the parameters in order, Hooks::Wire = Pass<i...> (a selection and
//                                                 order), or Hooks::MakeWire(api, parameters...) (built arguments,
//                                                 optionally std::nullopt for "make no call")
//   3. the lookup                                 the binding's address for the API name; 0 makes no call
//   4. the call                                   PluginKey first, then each wire argument as its kind says
//   5. the result                                 the host's value converted (Text copied at once), or the empty
//                                                 value when no call was made (Hooks::HostResult and
//                                                 Hooks::Convert(called, value) for another host result); then
//                                                 Hooks::Post(result, parameters...)
// Hooks::Body(api, parameters...) replaces all of it (operations that call no host function of their own).
//
// A hook is found by name, so a hook whose signature does not fit its row fails to compile instead of being skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "hostapi/arguments.h"
#include "hostapi/host_api.h"
#include "hostapi/host_call.h"
#include "platform/array_block.h"
#include "platform/bytes.h"
#include "platform/host_block.h"
#include "platform/text.h"

namespace xt::hostapi::detail {

// ---------------------------------------------------------------------------------------------------------------------
// The binding and the lookup
// ---------------------------------------------------------------------------------------------------------------------

// One call's view of the current binding: the function's address (0: make no call) and the PluginKey it is passed.
struct BoundCall {
  uintptr_t address = 0;
  const char* key = "";
  void* binding = nullptr;  // the binding this call uses
  void* slot = nullptr;     // the hazard slot that protects it, or null when the call holds a reference instead
};

struct HostApiAccess {
  // Protects the current binding for the duration of the call (hostapi/host_api.cpp) and looks the API name up in
  // its description.
  static BoundCall Begin(HostApi& api, std::u16string_view apiName) noexcept;
  // Releases what Begin took.
  static void End(HostApi& api, BoundCall& call) noexcept;
  static ApiCatalogue* Catalogue(HostApi& api) noexcept { return api.catalogue_; }
};

// ---------------------------------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------------------------------

// No work of the operation's own: every parameter goes to the host in order.
struct Plain {};

// Hooks::Wire = Pass<i...>: the wire arguments are the parameters at these positions, in this order.
template <std::size_t... I>
struct Pass {};

// The preparation of the three list operations: the caller's array is emptied (every known Text field, each
// record, the array block) and holds the empty array {1, 0} from the host-block allocator when the host sees it.
// Done before the lookup, so a missing function also leaves the caller with an empty array.
template <typename Kind>
void EmptyRecordArray(RecordArray<Kind>& records) noexcept {
  records.Reset(platform::NewEmptyArrayBlock());
}

// The hooks of the operations that fill a list and return the host's int32 as it is (a count, a total, or the
// host's own error value such as -1), for the two shapes (account, list) and (account, group or discussion group,
// list); `Empties` for the three that empty the caller's list first. The result is never an index into the list:
// the caller walks the array by its own size.
template <typename Kind, bool Empties>
struct AccountList {
  static void Prepare(int64_t, RecordArray<Kind>& records) noexcept {
    if constexpr (Empties) EmptyRecordArray(records);
  }
};
template <typename Kind, bool Empties>
struct GroupList {
  static void Prepare(int64_t, int64_t, RecordArray<Kind>& records) noexcept {
    if constexpr (Empties) EmptyRecordArray(records);
  }
};

// ---------------------------------------------------------------------------------------------------------------------
// Marshalling: one wire argument of a kind into its host words, and back
// ---------------------------------------------------------------------------------------------------------------------
// A marshal is built right before the call (only when the function exists), hands out its primitive arguments with
// Wire(), and in its destructor takes over what the host stored into a variable. It is never moved while the call
// runs, so the addresses it hands out stay valid.

template <typename T>
struct Marshal;

template <typename T>
struct PlainMarshal {
  explicit PlainMarshal(T v) noexcept : value(v) {}
  T value;
  std::tuple<T> Wire() const noexcept { return {value}; }
};
template <>
struct Marshal<int32_t> : PlainMarshal<int32_t> {
  using PlainMarshal::PlainMarshal;
};
template <>
struct Marshal<int64_t> : PlainMarshal<int64_t> {
  using PlainMarshal::PlainMarshal;
};
template <>
struct Marshal<double> : PlainMarshal<double> {
  using PlainMarshal::PlainMarshal;
};
template <>
struct Marshal<XtFileDownloadRoutine> : PlainMarshal<XtFileDownloadRoutine> {
  using PlainMarshal::PlainMarshal;
};

template <>
struct Marshal<bool> {
  explicit Marshal(bool v) noexcept : value(v) {}
  bool value;
  std::tuple<int32_t> Wire() const noexcept { return {value ? 1 : 0}; }
};

template <>
struct Marshal<TextArg> {
  explicit Marshal(TextArg v) noexcept : value(v) {}
  TextArg value;
  std::tuple<const char*> Wire() const noexcept { return {value.c_str()}; }
};

// A Text the operation built (a hook's wire argument).
template <>
struct Marshal<Text> {
  explicit Marshal(const Text& text) noexcept : value(text.c_str()) {}
  const char* value;
  std::tuple<const char*> Wire() const noexcept { return {value}; }
};

template <>
struct Marshal<const Bytes&> {
  explicit Marshal(const Bytes& bytes) noexcept : value(bytes) {}
  const Bytes& value;
  std::tuple<const unsigned char*, int32_t> Wire() const noexcept {
    if (value.empty()) return {nullptr, 0};
    return {value.data(), static_cast<int32_t>(value.size())};
  }
};

// &int32, &int64: the caller's variable, or a scratch variable whose content is discarded.
template <typename N>
struct NumberVariable {
  explicit NumberVariable(N& variable) noexcept : target(&variable) {}
  explicit NumberVariable(N* variable) noexcept : target(variable != nullptr ? variable : &scratch) {}
  NumberVariable(const NumberVariable&) = delete;
  N scratch = 0;
  N* target;
  std::tuple<N*> Wire() noexcept { return {target}; }
};
template <>
struct Marshal<int32_t&> : NumberVariable<int32_t> {
  using NumberVariable::NumberVariable;
};
template <>
struct Marshal<int32_t*> : NumberVariable<int32_t> {
  using NumberVariable::NumberVariable;
};
template <>
struct Marshal<int64_t&> : NumberVariable<int64_t> {
  using NumberVariable::NumberVariable;
};
template <>
struct Marshal<int64_t*> : NumberVariable<int64_t> {
  using NumberVariable::NumberVariable;
};

// A block variable (&Text, &Bytes, &Record, &Record[], &int64[]): the variable's block goes into a slot the host
// may read and replace (replacing releases the old block, as the contract says); afterwards the owner takes over
// whatever the slot holds. A scratch variable starts empty and its content is released.
template <typename Owner, typename Block, Block* (*Take)(Owner&), void (*Give)(Owner&, Block*),
          void (*Discard)(Block*)>
struct BlockVariable {
  explicit BlockVariable(Owner& variable) noexcept : owner(&variable), slot(Take(variable)) {}
  explicit BlockVariable(Owner* variable) noexcept
      : owner(variable), slot(variable != nullptr ? Take(*variable) : nullptr) {}
  BlockVariable(const BlockVariable&) = delete;
  ~BlockVariable() {
    if (owner != nullptr) {
      Give(*owner, slot);
    } else {
      Discard(slot);
    }
  }
  Owner* owner;
  Block* slot;
  std::tuple<Block**> Wire() noexcept { return {&slot}; }
};

inline char* TakeText(Text& text) noexcept { return text.Release(); }
inline void GiveText(Text& text, char* block) noexcept { text = Text::Adopt(block); }
inline XtBytesBlock* TakeBytes(Bytes& bytes) noexcept { return bytes.Release(); }
inline void GiveBytes(Bytes& bytes, XtBytesBlock* block) noexcept { bytes = Bytes::Adopt(block); }
template <typename Owner>
void* TakeBlock(Owner& owner) noexcept {
  return owner.Release();
}
template <typename Owner>
void GiveBlock(Owner& owner, void* block) noexcept {
  owner.Reset(block);
}
inline void DiscardText(char* block) noexcept { platform::HostBlockFree(block); }
inline void DiscardBytes(XtBytesBlock* block) noexcept { platform::HostBlockFree(block); }
template <typename Kind>
void DiscardRecord(void* block) noexcept {
  ReleaseRecord<Kind>(block);
}
template <typename Kind>
void DiscardRecordArray(void* block) noexcept {
  ReleaseRecordArray<Kind>(block);
}
inline void DiscardInt64Array(void* block) noexcept { platform::HostBlockFree(block); }

using TextVariable = BlockVariable<Text, char, TakeText, GiveText, DiscardText>;
using BytesVariable = BlockVariable<Bytes, XtBytesBlock, TakeBytes, GiveBytes, DiscardBytes>;
template <typename Kind>
using RecordVariable =
    BlockVariable<Record<Kind>, void, TakeBlock<Record<Kind>>, GiveBlock<Record<Kind>>, DiscardRecord<Kind>>;
template <typename Kind>
using RecordArrayVariable = BlockVariable<RecordArray<Kind>, void, TakeBlock<RecordArray<Kind>>,
                                          GiveBlock<RecordArray<Kind>>, DiscardRecordArray<Kind>>;
using Int64ArrayVariable =
    BlockVariable<Int64Array, void, TakeBlock<Int64Array>, GiveBlock<Int64Array>, DiscardInt64Array>;

template <>
struct Marshal<Text&> : TextVariable {
  using TextVariable::TextVariable;
};
template <>
struct Marshal<Text*> : TextVariable {
  using TextVariable::TextVariable;
};
template <>
struct Marshal<Bytes&> : BytesVariable {
  using BytesVariable::BytesVariable;
};
template <>
struct Marshal<Bytes*> : BytesVariable {
  using BytesVariable::BytesVariable;
};
template <typename Kind>
struct Marshal<Record<Kind>&> : RecordVariable<Kind> {
  using RecordVariable<Kind>::RecordVariable;
};
template <typename Kind>
struct Marshal<Record<Kind>*> : RecordVariable<Kind> {
  using RecordVariable<Kind>::RecordVariable;
};
template <typename Kind>
struct Marshal<RecordArray<Kind>&> : RecordArrayVariable<Kind> {
  using RecordArrayVariable<Kind>::RecordArrayVariable;
};
template <>
struct Marshal<Int64Array&> : Int64ArrayVariable {
  using Int64ArrayVariable::Int64ArrayVariable;
};

// ---------------------------------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------------------------------

// What the host function returns for an operation's result kind.
template <typename R>
struct HostResultOf;
template <>
struct HostResultOf<Text> {
  using Type = const char*;
};
template <>
struct HostResultOf<bool> {
  using Type = int32_t;
};
template <>
struct HostResultOf<int32_t> {
  using Type = int32_t;
};
template <>
struct HostResultOf<int64_t> {
  using Type = int64_t;
};
template <>
struct HostResultOf<void> {
  using Type = void;
};

template <typename Hooks, typename R>
struct HostResultFor : HostResultOf<R> {};
template <typename Hooks, typename R>
  requires requires { typename Hooks::HostResult; }
struct HostResultFor<Hooks, R> {
  using Type = typename Hooks::HostResult;
};

// The operation's result from the host's value (`called` false: the empty value of the kind).
template <typename R, typename HR>
R ConvertResult(bool called, HR raw) noexcept {
  if constexpr (std::is_same_v<R, Text>) {
    return called ? Text(raw) : Text();
  } else if constexpr (std::is_same_v<R, bool>) {
    return called && raw != 0;
  } else {
    return called ? static_cast<R>(raw) : R{};
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The call sequence
// ---------------------------------------------------------------------------------------------------------------------

template <typename HR, typename WireTuple, std::size_t... I>
HR CallWithWire(const BoundCall& call, WireTuple& wire, std::index_sequence<I...>) noexcept {
  using Marshals = std::tuple<Marshal<std::tuple_element_t<I, WireTuple>>...>;
  [[maybe_unused]] Marshals marshals(std::get<I>(wire)...);  // unused when the call has no own arguments
  auto primitives = std::tuple_cat(std::tuple<const char*>(call.key), std::get<I>(marshals).Wire()...);
  return std::apply([&](auto... arguments) { return CallHostFunction<HR>(call.address, arguments...); },
                    primitives);
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The parameters at positions I..., with their declared types (values copied, references bound).
template <typename Declared, typename All, std::size_t... I>
auto SelectWire(All& all, Pass<I...>) noexcept {
  return std::tuple<std::tuple_element_t<I, Declared>...>(std::get<I>(all)...);
}

template <std::size_t N, typename S = std::make_index_sequence<N>>
struct PassAll;
template <std::size_t N, std::size_t... I>
struct PassAll<N, std::index_sequence<I...>> {
  using Type = Pass<I...>;
};

template <typename Hooks, typename R, typename... P>
R Invoke(HostApi& api, std::u16string_view apiName, std::type_identity_t<P>... parameters) noexcept {
  if constexpr (requires { &Hooks::Body; }) {
    static_cast<void>(apiName);
    return Hooks::Body(api, parameters...);
  } else {
    if constexpr (requires { &Hooks::Prepare; }) Hooks::Prepare(parameters...);

    using HR = typename HostResultFor<Hooks, R>::Type;
    auto wire = [&] {
      if constexpr (requires { &Hooks::MakeWire; }) {
        return Hooks::MakeWire(api, parameters...);
      } else {
        auto all = std::tuple<std::add_lvalue_reference_t<P>...>(parameters...);
        if constexpr (requires { typename Hooks::Wire; }) {
          return SelectWire<std::tuple<P...>>(all, typename Hooks::Wire{});
        } else {
          return SelectWire<std::tuple<P...>>(all, typename PassAll<sizeof...(P)>::Type{});
        }
      }
    }();

    bool called = false;
    std::conditional_t<std::is_void_v<HR>, int, HR> raw{};
    auto call = [&](auto& wireTuple) {
      BoundCall bound = HostApiAccess::Begin(api, apiName);
      if (IsHostFunctionAddress(bound.address)) {
        using WireTuple = std::remove_reference_t<decltype(wireTuple)>;
        auto sequence = std::make_index_sequence<std::tuple_size_v<WireTuple>>{};
        if constexpr (std::is_void_v<HR>) {
          CallWithWire<HR>(bound, wireTuple, sequence);
        } else {
          raw = CallWithWire<HR>(bound, wireTuple, sequence);
        }
        called = true;
      }
      HostApiAccess::End(api, bound);
    };
    if constexpr (IsOptional<decltype(wire)>::value) {
      if (wire.has_value()) call(*wire);
    } else {
      call(wire);
    }

    if constexpr (std::is_void_v<R>) {
      static_cast<void>(raw);
      static_cast<void>(called);
    } else {
      R result = [&] {
        if constexpr (requires { &Hooks::Convert; }) {
          return Hooks::Convert(called, raw);
        } else {
          return ConvertResult<R>(called, raw);
        }
      }();
      if constexpr (requires { &Hooks::Post; }) result = Hooks::Post(std::move(result), parameters...);
      return result;
    }
  }
}

}  // namespace xt::hostapi::detail

// Defines one operation of the table (used by the family units). The API name is a literal, so its length is known
// without scanning it.
#define XT_PARAM_TYPE(tuple) XT_PARAM_TYPE_ tuple
#define XT_PARAM_TYPE_(type, name, ...) type
#define XT_DEFINE_HOST_OPERATION(Name, apiName, index, permission, Result, Hooks, description, ...)         \
  Result HostApi::Name(XT_PP_FOR_EACH(XT_PARAM_DEFINE, __VA_ARGS__)) noexcept {                           \
    return detail::Invoke<Hooks, Result __VA_OPT__(, XT_PP_FOR_EACH(XT_PARAM_TYPE, __VA_ARGS__))>(        \
        *this, std::u16string_view(apiName, sizeof(apiName) / sizeof(char16_t) - 1)                       \
                   __VA_OPT__(, XT_PP_FOR_EACH(XT_PARAM_NAME, __VA_ARGS__)));                              \
  }

// A family unit defines XT_UNIT_<its family> to XT_DEFINE_HOST_OPERATION before including the table through this
// macro; every other family's rows expand to nothing.
#define XT_UNIT_Messaging(...)
#define XT_UNIT_Media(...)
#define XT_UNIT_Voice(...)
#define XT_UNIT_Friends(...)
#define XT_UNIT_Groups(...)
#define XT_UNIT_GroupAdmin(...)
#define XT_UNIT_GroupFiles(...)
#define XT_UNIT_Payments(...)
#define XT_UNIT_Account(...)
#define XT_UNIT_Framework(...)
#define XT_HOST_OPERATION(family, ...) XT_UNIT_##family(__VA_ARGS__)
