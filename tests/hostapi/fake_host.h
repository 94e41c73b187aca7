// A small in-process host for the HostApi unit tests: typed recording functions (stdcall on i686, so a width or
// count mistake shows in the call thunk's imbalance count), an API description naming them, scripted results and
// actions that run inside the call (to store into the variables the plugin passes).
//
// This is the tests' own fixture for the call mechanism and the hooks. The table-driven check of every operation's
// wire form runs against the substitute host's stand-ins, whose wire table is written independently.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "contract/host_contract.h"
#include "hostapi/host_call.h"

namespace xt::test {

// An API name as a template argument, so that every provided name has a recording function of its own.
template <std::size_t N>
struct ApiName {
  constexpr ApiName(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t k = 0; k < N; ++k) value[k] = text[k];
  }
  char value[N];
};

// One argument as the host function received it.
struct WireArgument {
  char kind;             // 'I' int32, 'L' int64, 'D' double, 'T' text pointer, 'P' other pointer
  int64_t integer = 0;   // I, L
  double real = 0;       // D
  std::string text;      // T: the bytes up to the terminator ("<null>" for a null pointer)
  void* pointer = nullptr;  // T, P: the pointer itself
};

struct WireCall {
  std::string apiName;  // UTF-8, as registered
  std::vector<WireArgument> arguments;  // the PluginKey first
  const WireArgument& operator[](std::size_t index) const { return arguments.at(index); }
  std::size_t size() const { return arguments.size(); }
};

// The host's side of one call: what it returns, and what it does meanwhile.
struct Script {
  std::string text = "";           // returned by Text functions (through a buffer that lives until the next call)
  bool returnNull = false;         // Text functions return null instead
  int64_t number = 0;              // returned by int32 / int64 / address functions
  std::function<void(const WireCall&)> during;  // runs inside the call, with the arguments as received
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The one fake host of the running test.
  static FakeHost& Current();

  // Names `apiName` (UTF-8) in the description, with the address of a recording function of the given wire
  // signature: R is const char* (Text), int32_t, int64_t, uintptr_t or void; A... the argument types after the
  // PluginKey, each int32_t, int64_t, double, const char* or void*. Each name gets its own function.
  template <ApiName apiName, typename R, typename... A>
  void Provide();
  // Names `apiName` with an arbitrary number as its address (nothing is callable there).
  void Describe(const std::string& apiName, const std::string& jsonValue);

  // The API description (code page 936 JSON text) naming everything provided so far.
  std::string Description() const;

  Script& ScriptFor(const std::string& apiName) { return scripts_[apiName]; }
  std::vector<WireCall> Calls() const;
  std::vector<WireCall> CallsOf(const std::string& apiName) const;
  void ClearCalls();

  // Used by the recording functions.
  template <typename R>
  R Record(const std::string& apiName, WireCall&& call);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> members_;  // UTF-8 name -> JSON value
  std::map<std::string, Script> scripts_;
  std::vector<WireCall> calls_;
  std::map<std::string, std::string> returned_;  // the buffer behind each function's last Text result
};

// UTF-8 -> code page 936.
std::string Gbk(std::string_view utf8);

namespace detail {

template <typename A>
WireArgument Describe(A value) {
  WireArgument argument;
  if constexpr (std::is_same_v<A, int32_t>) {
    argument.kind = 'I';
    argument.integer = value;
  } else if constexpr (std::is_same_v<A, int64_t>) {
    argument.kind = 'L';
    argument.integer = value;
  } else if constexpr (std::is_same_v<A, double>) {
    argument.kind = 'D';
    argument.real = value;
  } else if constexpr (std::is_same_v<A, const char*>) {
    argument.kind = 'T';
    argument.pointer = const_cast<char*>(value);
    argument.text = value != nullptr ? std::string(value) : std::string("<null>");
  } else {
    static_assert(std::is_same_v<A, void*>, "a fake host function takes int32_t, int64_t, double, const char*, void*");
    argument.kind = 'P';
    argument.pointer = value;
  }
  return argument;
}

// The recording function of one name and signature.
template <ApiName apiName, typename R, typename... A>
struct Recorder {
  static R XT_HOST_CALL Function(const char* key, A... arguments) {
    WireCall call;
    call.apiName = apiName.value;
    call.arguments.push_back(Describe<const char*>(key));
    (call.arguments.push_back(Describe<A>(arguments)), ...);
    return FakeHost::Current().Record<R>(call.apiName, std::move(call));
  }
};

}  // namespace detail

template <typename R>
R FakeHost::Record(const std::string& apiName, WireCall&& call) {
  Script script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    script = scripts_[apiName];
    calls_.push_back(call);
  }
  if (script.during) script.during(call);
  if constexpr (std::is_same_v<R, const char*>) {
    if (script.returnNull) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& buffer = returned_[apiName];
    buffer = script.text;
    return buffer.c_str();
  } else if constexpr (!std::is_void_v<R>) {
    return static_cast<R>(script.number);
  }
}

template <ApiName apiName, typename R, typename... A>
void FakeHost::Provide() {
  auto address = reinterpret_cast<uintptr_t>(&detail::Recorder<apiName, R, A...>::Function);
  std::lock_guard<std::mutex> lock(mutex_);
  members_[apiName.value] = std::to_string(address);
}

}  // namespace xt::test
