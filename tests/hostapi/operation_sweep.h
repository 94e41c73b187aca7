// Calls every HostApi operation, in the host's order, with sample arguments: a distinct value per argument, every
// variable holding a known content. Expanded from the operation table, so every row is covered; what the calls
// should do is for each test to check.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hostapi/host_api.h"
#include "platform/array_block.h"
#include "platform/host_block.h"

namespace xt::test {

// What an operation returned, in a comparable form.
struct Outcome {
  char kind = '-';          // T Text, B bool, I int32, L int64, Y Bytes, P TextCodeParser, - none
  std::string text;         // T, Y
  int64_t number = 0;       // B, I, L
  bool ownParser = false;   // P
};

inline Outcome Summarize(const Text& text) { return {'T', std::string(text.view()), 0, false}; }
inline Outcome Summarize(bool value) { return {'B', {}, value ? 1 : 0, false}; }
inline Outcome Summarize(int32_t value) { return {'I', {}, value, false}; }
inline Outcome Summarize(int64_t value) { return {'L', {}, value, false}; }
inline Outcome Summarize(const Bytes& bytes) { return {'Y', std::string(bytes.view()), 0, false}; }
inline Outcome Summarize(const hostapi::TextCodeParser& parser) { return {'P', {}, 0, parser.IsOwnObject()}; }

inline int32_t XT_HOST_CALL SampleDownloadRoutine(int64_t, int64_t) { return 0; }

// The sample arguments of one sweep. Values are distinct per argument; variables are kept here with a known content.
class Samples {
 public:
  template <typename T>
  decltype(auto) Get() {
    ++counter_;
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<T, int32_t>) {
      return static_cast<int32_t>(0x1000 + counter_);
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return static_cast<int64_t>(0x7000000100000000LL + counter_);
    } else if constexpr (std::is_same_v<T, double>) {
      return 0.5 + counter_;
    } else if constexpr (std::is_same_v<T, bool>) {
      return true;
    } else if constexpr (std::is_same_v<T, hostapi::TextArg>) {
      return hostapi::TextArg(NewString());
    } else if constexpr (std::is_same_v<T, std::optional<hostapi::TextArg>>) {
      return std::optional<hostapi::TextArg>(hostapi::TextArg(NewString()));
    } else if constexpr (std::is_same_v<T, std::optional<int32_t>>) {
      return std::optional<int32_t>(1);
    } else if constexpr (std::is_same_v<T, XtFileDownloadRoutine>) {
      return static_cast<XtFileDownloadRoutine>(&SampleDownloadRoutine);
    } else if constexpr (std::is_same_v<T, const Bytes&>) {
      return static_cast<const Bytes&>(bytes_.emplace_back(std::string_view("bytes" + std::to_string(counter_))));
    } else if constexpr (std::is_pointer_v<T>) {
      return &Variable<std::remove_pointer_t<T>>();
    } else {
      static_assert(std::is_lvalue_reference_v<T>, "every parameter kind has a sample");
      return static_cast<T>(Variable<Plain>());
    }
  }

  // Every variable handed out, for checks after the sweep.
  std::deque<int32_t> int32s;
  std::deque<int64_t> int64s;
  std::deque<Text> texts;
  std::deque<Bytes> byteses;
  int counter() const { return counter_; }

 private:
  const char* NewString() { return strings_.emplace_back("text" + std::to_string(counter_)).c_str(); }

  template <typename V>
  V& Variable() {
    if constexpr (std::is_same_v<V, int32_t>) {
      return int32s.emplace_back(static_cast<int32_t>(0x3000 + counter_));
    } else if constexpr (std::is_same_v<V, int64_t>) {
      return int64s.emplace_back(static_cast<int64_t>(0x6000000100000000LL + counter_));
    } else if constexpr (std::is_same_v<V, Text>) {
      return texts.emplace_back("kept" + std::to_string(counter_));
    } else if constexpr (std::is_same_v<V, Bytes>) {
      return byteses.emplace_back(std::string_view("kept" + std::to_string(counter_)));
    } else {
      // Records, record arrays and account arrays: a variable with one zero-filled element (so the release of a
      // known kind walks real, empty fields).
      auto& holder = others_.emplace_back();
      auto* variable = new V();
      holder.object = variable;
      holder.destroy = &DestroyOf<V>;
      Fill(*variable);
      return *variable;
    }
  }

  template <typename Kind>
  static void Fill(hostapi::Record<Kind>& record) {
    record.Reset(platform::HostBlockAlloc(256));
  }
  template <typename Kind>
  static void Fill(hostapi::RecordArray<Kind>& records) {
    records.Assign({platform::HostBlockAlloc(256)});
  }
  static void Fill(hostapi::Int64Array& accounts) { accounts.Assign(std::vector<int64_t>{10001, 10002}); }

  struct Holder {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
    Holder() = default;
    Holder(const Holder&) = delete;
    ~Holder() {
      if (destroy != nullptr) destroy(object);
    }
  };

  int counter_ = 0;
  std::deque<std::string> strings_;
  std::deque<Bytes> bytes_;
  std::deque<Holder> others_;

 public:
  // The record, record-array and account-array variables of one type handed out so far.
  template <typename V>
  std::vector<V*> All() const {
    std::vector<V*> found;
    for (const Holder& holder : others_) {
      if (holder.destroy == &DestroyOf<V>) found.push_back(static_cast<V*>(holder.object));
    }
    return found;
  }

 private:
  template <typename V>
  static void DestroyOf(void* object) {
    delete static_cast<V*>(object);
  }
};

struct SweptOperation {
  int number;
  std::string_view name;
  std::function<Outcome(hostapi::HostApi&, Samples&)> call;
};

// Every operation with the call that passes it a full set of samples.
const std::vector<SweptOperation>& SweptOperations();

}  // namespace xt::test
