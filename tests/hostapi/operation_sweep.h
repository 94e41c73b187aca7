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

// One argument handed out, in parameter order: its kind and what the host should see of it.
struct Sample {
  enum class Kind { Int32, Int64, Double, Bool, Text, Bytes, Routine, Variable, LeftOutVariable, Optional };
  Kind kind = Kind::Int32;
  int64_t integer = 0;         // Int32, Int64, Bool; a number variable's content
  double real = 0;             // Double
  std::string bytes;           // Text, Bytes; a Text or Bytes variable's content
  const void* address = nullptr;  // a Text's pointer, a Bytes' data, a variable's address, the routine
  const void* pointee = nullptr;  // a block variable's block
  char variable = 0;           // Variable: 'i' int32, 'l' int64, 't' Text, 'y' Bytes, 'r' record, 'a' array, 'n' int64[]
};

// The sample arguments of one sweep. Values are distinct per argument; variables are kept here with a known content.
// With `leaveOut`, every optional address argument is passed as nullptr.
class Samples {
 public:
  explicit Samples(bool leaveOut = false) : leaveOut_(leaveOut) {}

  template <typename T>
  decltype(auto) Get() {
    ++counter_;
    using Plain = std::remove_cvref_t<T>;
    using K = Sample::Kind;
    if constexpr (std::is_same_v<T, int32_t>) {
      int32_t value = 0x1000 + counter_;
      Note(K::Int32).integer = value;
      return value;
    } else if constexpr (std::is_same_v<T, int64_t>) {
      int64_t value = 0x7000000100000000LL + counter_;
      Note(K::Int64).integer = value;
      return value;
    } else if constexpr (std::is_same_v<T, double>) {
      double value = 0.5 + counter_;
      Note(K::Double).real = value;
      return value;
    } else if constexpr (std::is_same_v<T, bool>) {
      Note(K::Bool).integer = 1;
      return true;
    } else if constexpr (std::is_same_v<T, hostapi::TextArg>) {
      const char* text = NewString();
      Sample& sample = Note(K::Text);
      sample.bytes = text;
      sample.address = text;
      return hostapi::TextArg(text);
    } else if constexpr (std::is_same_v<T, std::optional<hostapi::TextArg>> ||
                         std::is_same_v<T, std::optional<int32_t>>) {
      Note(K::Optional);
      if constexpr (std::is_same_v<T, std::optional<int32_t>>) {
        return std::optional<int32_t>(1);
      } else {
        return std::optional<hostapi::TextArg>(hostapi::TextArg(NewString()));
      }
    } else if constexpr (std::is_same_v<T, XtFileDownloadRoutine>) {
      auto routine = static_cast<XtFileDownloadRoutine>(&SampleDownloadRoutine);
      Note(K::Routine).address = reinterpret_cast<const void*>(routine);
      return routine;
    } else if constexpr (std::is_same_v<T, const Bytes&>) {
      const Bytes& bytes = bytes_.emplace_back(std::string_view("bytes" + std::to_string(counter_)));
      Sample& sample = Note(K::Bytes);
      sample.bytes = std::string(bytes.view());
      sample.address = bytes.data();
      return bytes;
    } else if constexpr (std::is_pointer_v<T>) {
      if (leaveOut_) {
        Note(K::LeftOutVariable);
        return static_cast<T>(nullptr);
      }
      return &Variable<std::remove_pointer_t<T>>();
    } else {
      static_assert(std::is_lvalue_reference_v<T>, "every parameter kind has a sample");
      return static_cast<T>(Variable<Plain>());
    }
  }

  // Every argument handed out, in order: one per parameter, so log[k] is the k-th parameter's (from 0) when one
  // Samples serves one call.
  std::vector<Sample> log;

 private:
  Sample& Note(Sample::Kind kind) {
    Sample& sample = log.emplace_back();
    sample.kind = kind;
    return sample;
  }
  Sample& NoteVariable(char tag, const void* address, const void* pointee) {
    Sample& sample = Note(Sample::Kind::Variable);
    sample.variable = tag;
    sample.address = address;
    sample.pointee = pointee;
    return sample;
  }

 public:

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
      int32_t& variable = int32s.emplace_back(static_cast<int32_t>(0x3000 + counter_));
      NoteVariable('i', &variable, nullptr).integer = variable;
      return variable;
    } else if constexpr (std::is_same_v<V, int64_t>) {
      int64_t& variable = int64s.emplace_back(static_cast<int64_t>(0x6000000100000000LL + counter_));
      NoteVariable('l', &variable, nullptr).integer = variable;
      return variable;
    } else if constexpr (std::is_same_v<V, Text>) {
      Text& variable = texts.emplace_back("kept" + std::to_string(counter_));
      NoteVariable('t', &variable, variable.c_str()).bytes = std::string(variable.view());
      return variable;
    } else if constexpr (std::is_same_v<V, Bytes>) {
      Bytes& variable = byteses.emplace_back(std::string_view("kept" + std::to_string(counter_)));
      NoteVariable('y', &variable, variable.Block()).bytes = std::string(variable.view());
      return variable;
    } else {
      // Records, record arrays and account arrays: a variable with one zero-filled element (so the release of a
      // known kind walks real, empty fields).
      auto& holder = others_.emplace_back();
      auto* variable = new V();
      holder.object = variable;
      holder.destroy = &DestroyOf<V>;
      Fill(*variable);
      char tag = std::is_same_v<V, hostapi::Int64Array> ? 'n' : IsArray<V>::value ? 'a' : 'r';
      NoteVariable(tag, variable, variable->data());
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

  template <typename V>
  struct IsArray : std::false_type {};
  template <typename Kind>
  struct IsArray<hostapi::RecordArray<Kind>> : std::true_type {};

  struct Holder {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
    Holder() = default;
    Holder(const Holder&) = delete;
    ~Holder() {
      if (destroy != nullptr) destroy(object);
    }
  };

  bool leaveOut_ = false;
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
