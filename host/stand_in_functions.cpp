// The stand-in functions: one per row of the wire table, generated here by templates from the table itself.
//
// For row F the argument kinds map to C parameter types (a Bytes argument to two: the data address and the int32
// length), and StandIn<F>::Call is a function with exactly that parameter list after the PluginKey, in the host
// calling convention (XT_HOST_CALL: stdcall on i686, so it removes exactly its own argument bytes from the stack).
// It packs its parameters into wire words and hands them to HandleCall (stand_in_host.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "contract/host_contract.h"
#include "host/stand_in_core.h"
#include "host/wire_table.h"

namespace xt::host::detail {

namespace {

template <typename... T>
struct TypeList {};

template <typename A, typename B>
struct Join;
template <typename... A, typename... B>
struct Join<TypeList<A...>, TypeList<B...>> {
  using type = TypeList<A..., B...>;
};

// The C parameter types of one argument kind.
template <ArgKind K>
struct WireTypes;
template <> struct WireTypes<ArgKind::Int32> { using type = TypeList<int32_t>; };
template <> struct WireTypes<ArgKind::Bool> { using type = TypeList<int32_t>; };
template <> struct WireTypes<ArgKind::Int64> { using type = TypeList<int64_t>; };
template <> struct WireTypes<ArgKind::Double> { using type = TypeList<double>; };
template <> struct WireTypes<ArgKind::Text> { using type = TypeList<const char*>; };
template <> struct WireTypes<ArgKind::Bytes> { using type = TypeList<const unsigned char*, int32_t>; };
template <> struct WireTypes<ArgKind::Int32Ref> { using type = TypeList<int32_t*>; };
template <> struct WireTypes<ArgKind::Int64Ref> { using type = TypeList<int64_t*>; };
template <> struct WireTypes<ArgKind::TextRef> { using type = TypeList<char**>; };
template <> struct WireTypes<ArgKind::BytesRef> { using type = TypeList<XtBytesBlock**>; };
template <> struct WireTypes<ArgKind::RecordRef> { using type = TypeList<void**>; };
template <> struct WireTypes<ArgKind::RecordArrayRef> { using type = TypeList<void**>; };
template <> struct WireTypes<ArgKind::Int64ArrayRef> { using type = TypeList<void**>; };
template <> struct WireTypes<ArgKind::Routine> { using type = TypeList<uintptr_t>; };

// The parameter list of row F from argument I on.
template <std::size_t F, std::size_t I, bool End = (I == kHostFunctions[F].count)>
struct Params {
  using type = typename Join<typename WireTypes<kHostFunctions[F].arguments[I].kind>::type,
                             typename Params<F, I + 1>::type>::type;
};
template <std::size_t F, std::size_t I>
struct Params<F, I, true> {
  using type = TypeList<>;
};

template <ResultKind R>
struct ResultType;
template <> struct ResultType<ResultKind::None> { using type = void; };
template <> struct ResultType<ResultKind::Text> { using type = const char*; };
template <> struct ResultType<ResultKind::Bool> { using type = int32_t; };
template <> struct ResultType<ResultKind::Int32> { using type = int32_t; };
template <> struct ResultType<ResultKind::Int64> { using type = int64_t; };
template <> struct ResultType<ResultKind::Address> { using type = uintptr_t; };

template <typename T>
WireWord Word(T value) {
  WireWord word;
  if constexpr (std::is_pointer_v<T>) {
    word.pointer = value;
  } else if constexpr (std::is_floating_point_v<T>) {
    word.real = value;
  } else {
    word.integer = static_cast<int64_t>(value);
  }
  return word;
}

template <std::size_t F, typename Result, typename List>
struct StandInOf;

template <std::size_t F, typename Result, typename... P>
struct StandInOf<F, Result, TypeList<P...>> {
  static Result XT_HOST_CALL Call(const char* key, P... params) {
    // One extra word keeps the array non-empty for the rows without arguments.
    const WireWord words[] = {Word(params)..., WireWord{}};
    StandInResult result = HandleCall(F, key, words, sizeof...(P));
    if constexpr (std::is_void_v<Result>) {
      return;
    } else if constexpr (std::is_pointer_v<Result>) {
      return result.text;
    } else {
      return static_cast<Result>(result.integer);
    }
  }
};

template <std::size_t F>
using StandIn = StandInOf<F, typename ResultType<kHostFunctions[F].result>::type, typename Params<F, 0>::type>;

template <std::size_t... F>
std::array<uintptr_t, kHostFunctionCount> MakeAddresses(std::index_sequence<F...>) {
  // Function pointers to integers: the addresses are what the API description publishes.
  return {reinterpret_cast<uintptr_t>(&StandIn<F>::Call)...};
}

const std::array<uintptr_t, kHostFunctionCount>& Addresses() {
  static const std::array<uintptr_t, kHostFunctionCount> addresses =
      MakeAddresses(std::make_index_sequence<kHostFunctionCount>{});
  return addresses;
}

// A row's wire bytes must match its stand-in's parameter list (checked for every row at compile time).
template <typename List>
struct ListBytes;
template <typename... P>
struct ListBytes<TypeList<P...>> {
  static constexpr std::size_t value = (std::size_t{0} + ... + (sizeof(P) < 4 ? 4 : sizeof(P)));
};
template <std::size_t... F>
constexpr bool WidthsAgree(std::index_sequence<F...>) {
  return ((ListBytes<typename Params<F, 0>::type>::value == WireArgumentBytes(kHostFunctions[F])) && ...);
}
static_assert(WidthsAgree(std::make_index_sequence<kHostFunctionCount>{}),
              "every stand-in's parameters occupy the wire bytes its row states");

}  // namespace

uintptr_t StandInFunctionAddress(std::size_t function) noexcept {
  return function < kHostFunctionCount ? Addresses()[function] : 0;
}

}  // namespace xt::host::detail
