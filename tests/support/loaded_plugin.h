// The built plugin library loaded the way a host loads it: OpenLibrary (dlopen / LoadLibrary), the export found
// under its exact name, 初始化 called with an API description and a PluginKey, and the callbacks called through the
// addresses the information reply gives.
//
//   xt::test::LoadedPlugin plugin;                       // the built library next to the test program
//   std::string reply = plugin.Initialise(description, "key");
//   plugin.callbacks().enable();
//   plugin.callbacks().groupMessage(&event);
//
// Each LoadedPlugin loads the library once and unloads it when destroyed. A library that is already loaded in the
// process shares its module state with every other LoadedPlugin of the same path; FreshCopy() gives a path of its
// own (a copy of the library in a folder), whose module state starts anew. Not thread-safe for concurrent
// Initialise calls on one object (the callbacks may be called from any thread once read).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contract/host_contract.h"
#include "tests/support/test_paths.h"

namespace xt::platform {
struct LoadedLibrary;
}

namespace xt::test {

// The callbacks the information reply names; null for a key the reply lacks.
struct PluginCallbacks {
  XtGroupMessageCallback groupMessage = nullptr;
  XtPrivateMessageCallback privateMessage = nullptr;
  XtFrameworkEventCallback frameworkEvent = nullptr;
  XtPlainCallback settings = nullptr;
  XtPlainCallback enable = nullptr;
  XtPlainCallback disable = nullptr;
};

class LoadedPlugin {
 public:
  explicit LoadedPlugin(std::string path = PluginLibraryPath());
  ~LoadedPlugin();
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // A copy of the built library inside `folder`, under a name no other copy in the process uses.
  static std::string FreshCopy(const TemporaryDirectory& folder);

  bool loaded() const { return initialise_ != nullptr; }
  // The export itself, for callers that must not read its reply (concurrent calls free each other's replies).
  XtInitialiseFunction initialiseFunction() const { return initialise_; }
  const std::string& path() const { return path_; }

  // Calls 初始化 and returns a copy of the reply (the bytes up to its terminator); reads the callback addresses out
  // of it. Null arguments are passed as null. The pointer the export returned is kept in lastReply().
  std::string Initialise(const char* apiDescription, const char* pluginKey);
  const char* lastReply() const { return lastReply_; }
  const PluginCallbacks& callbacks() const { return callbacks_; }

  // Unloads the library now (the destructor then does nothing).
  void Unload();

 private:
  std::string path_;
  platform::LoadedLibrary* library_ = nullptr;
  XtInitialiseFunction initialise_ = nullptr;
  const char* lastReply_ = nullptr;
  PluginCallbacks callbacks_;
};

// The value of the top-level member `key` when it is a JSON integer in a compact reply ("key":123); nothing when the
// member is missing or holds something else.
std::optional<int64_t> IntegerMember(std::string_view json, std::string_view key);

// The address a callback member holds, as a host reads it: on i686 the low 32 bits of the number, on x86_64 the
// full width.
uintptr_t AddressFromMember(int64_t value);

}  // namespace xt::test
