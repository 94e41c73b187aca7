// HostApi: the plugin's binding to the 青柚 host's API, one typed operation per host function.
//
// The host hands the plugin an API description (a JSON object: API name -> function address) and a PluginKey.
// `Init` keeps both; every operation then looks its host function up by API name at the moment of the call (one
// lookup in the parsed description under its lock, with the API name as a precomputed UTF-16 key; nothing but the
// keys is cached), calls it with the PluginKey first and its own arguments after it, and converts the result:
//
//   xt::hostapi::HostApi& api = ...;
//   xt::Text receipt = api.SendGroupMessage(botAccount, groupNumber, "hello");
//
// A function the description does not name is not called: the operation returns the empty value of its result
// (empty Text, false, 0, empty Bytes) and variables passed by address keep their content. No operation reports an
// error of its own or throws.
//
// Ownership: every Text, Bytes, Record, array and TextCodeParser an operation returns or stores into a caller's
// variable belongs to the caller. A Text the host returns is copied at once; the host's buffer is never freed.
//
// Threads: every operation may run on any thread, concurrently with every other operation and with `Init`. The key
// and the description form one immutable binding: `Init` publishes a new one, and a call that is running keeps the
// binding it started with (its key and its description) alive until it returns; the old binding is freed after the
// last call that uses it (hazard slots per thread, references for copies; host_api.cpp tells how).
//
// The operations are declared from hostapi/operation_table.inc, in the host's order; docs/hostapi.md lists them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "hostapi/arguments.h"
#include "hostapi/detail/preprocessor.h"
#include "hostapi/text_code_parser.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace xt::hostapi {

class ApiCatalogue;

namespace detail {
struct HostApiAccess;
}

// ---------------------------------------------------------------------------------------------------------------------
// The two texts the host passes to 初始化
// ---------------------------------------------------------------------------------------------------------------------
// Both are code page 936 texts, and a swap of the two would compile and bind nothing; as types of their own, made
// explicitly, they cannot be swapped. Each refers to the caller's text for the duration of the call it is passed to.
// Null counts as empty.

// The API description: the JSON object of API names and function addresses.
class ApiDescription {
 public:
  ApiDescription() noexcept = default;
  explicit ApiDescription(std::string_view text) noexcept : text_(text) {}
  explicit ApiDescription(const char* text) noexcept : text_(text != nullptr ? text : "") {}
  std::string_view text() const noexcept { return text_; }

 private:
  std::string_view text_{};
};

// The PluginKey, which every host function takes first.
class PluginKey {
 public:
  PluginKey() noexcept = default;
  explicit PluginKey(std::string_view text) noexcept : text_(text) {}
  explicit PluginKey(const char* text) noexcept : text_(text != nullptr ? text : "") {}
  std::string_view text() const noexcept { return text_; }

 private:
  std::string_view text_{};
};

class HostApi {
 public:
  // ---------------------------------------------------------------------------------------------------------------
  // Construction
  // ---------------------------------------------------------------------------------------------------------------
  // Unbound: an empty PluginKey and a description without a root, so every lookup yields 0 until `Init`.
  // "api是否有权限" reads `catalogue` (not owned; it must outlive the HostApi); without one it never calls the host.
  explicit HostApi(ApiCatalogue* catalogue = nullptr) noexcept;
  // A HostApi bound to the same key and parsed description (shared, not re-parsed), the same catalogue and the same
  // HostInitialising flag.
  HostApi(const HostApi& other) noexcept;
  HostApi& operator=(const HostApi&) = delete;
  // Releases the binding; the description is closed when no running call uses it any more.
  ~HostApi();

  // Binds the two texts the host passed to 初始化, given in the order 初始化 takes them:
  //   api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));
  // It copies the key (empty when absent), parses the description into a new document (the parse result is not
  // examined), asks the host through "框架正在初始化" whether it is still starting up and, when it answers true,
  // sets HostInitialising to 1 and closes the new document, so that no operation reaches the host. Then the binding
  // replaces the previous one. Calling `Init` again re-parses and asks again; nothing ever clears HostInitialising.
  // When memory runs out for the binding or the copy of the key, the previous binding stays (a description that
  // fails to parse binds no function).
  void Init(ApiDescription apiDescription, PluginKey pluginKey) noexcept;

  // The HostInitialising flag: 0, or 1 once an `Init` found the host initialising. Thread-safe.
  int32_t HostInitialising() const noexcept { return hostInitialising_.load(std::memory_order_acquire); }

  // The address the current binding gives the API name (0 when it names none): the lookup every operation makes.
  // On i686 the low 32 bits of the described number, on x86_64 the full width. An operation calls it only when it
  // can be a function's address (IsHostFunctionAddress, hostapi/host_call.h); otherwise it calls nothing.
  uintptr_t AddressOf(std::u16string_view apiName) noexcept;

  // ---------------------------------------------------------------------------------------------------------------
  // The operations
  // ---------------------------------------------------------------------------------------------------------------
  // Each row of the table declares one operation; the row's description (beside it in the table, and in the
  // reference list of docs/hostapi.md) says what the call does and what its parameters hold.
#define XT_HOST_OPERATION(family, Name, apiName, index, permission, Result, Hooks, description, ...) \
  Result Name(XT_PP_FOR_EACH(XT_PARAM_DECLARE, __VA_ARGS__)) noexcept;
#include "hostapi/operation_table.inc"
#undef XT_HOST_OPERATION

 private:
  friend struct detail::HostApiAccess;

  // The current binding (a detail::Binding*), with bit 0 as the short lock under which a copy (or a call on the slow
  // path) takes a reference and under which Init exchanges it.
  mutable std::atomic<uintptr_t> binding_{0};
  ApiCatalogue* catalogue_ = nullptr;
  std::atomic<int32_t> hostInitialising_{0};
};

}  // namespace xt::hostapi
