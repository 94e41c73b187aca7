// The recording stand-in host: one real function per row of the wire table (host/wire_table.h), an API
// description naming them, scripted answers and a record of every call.
//
// A test program (or xingtang-host) links this library, loads a plugin, passes ApiDescription() and a PluginKey to
// the plugin's export, and then reads what the plugin called. On i686 every stand-in is a stdcall function with
// exactly its row's argument list, so a caller that passes the wrong widths or count corrupts its own stack pointer
// (a caller's stack check shows it) and the recorded values come out wrong. On x86_64 they use the platform's one
// convention.
//
// Each stand-in records the call (API name, the PluginKey, every argument with its kind, width and value: integers,
// the bytes of Texts and Bytes copied at call time, the addresses of address arguments and what their variables held)
// and then answers: a queued answer for its API name if there is one, else the standing answer, else the default.
// Defaults: "框架正在初始化" false, "取插件数据目录" the data directory (created on demand), the picture, voice and
// video uploads a media code such as "[pic,hash=0123456789ABCDEF]", "api是否有权限" true, "创建青柚文本代码解析类对象"
// the address of a host variable holding a host-made text-code parser, other Texts empty, other bools true,
// integers 0, and nothing stored through address arguments. A Text result stays valid until the same thread calls
// the same host function again.
//
// Values stored through address arguments are built with the host-block allocator (platform/host_block.h) and
// become the caller's. Before storing, the stand-in releases what the variable held as the contract's ownership
// rules say: a Text or Bytes block; an array with its Text or record elements (records of the documented kinds with
// their Text fields); a record of a documented kind with its Text fields; otherwise the block alone.
//
// Everything here is process-wide and thread-safe: the stand-ins may be called from any number of threads while a
// test scripts and reads. The PluginKey and secret values (passwords, keys, cookies) are kept raw in the records for
// tests; everything host/display.h prints masks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/record_layout.h"
#include "host/wire_table.h"

namespace xt::host {

// ---------------------------------------------------------------------------------------------------------------------
// Scripted answers
// ---------------------------------------------------------------------------------------------------------------------

// A value the host stores through an address argument. Its form must fit the argument's kind: Integer for &int32
// (low 32 bits) and &int64, Text for &Text, Bytes for &Bytes, Int64Array for &int64[], Record for &Record,
// RecordArray for &Record[].
struct OutValue {
  enum class Form : uint8_t { Integer, Text, Bytes, Int64Array, Record, RecordArray };
  Form form = Form::Integer;
  int64_t integer = 0;
  std::string bytes;                 // Text (code page 936) or Bytes content
  std::vector<int64_t> int64s;
  std::vector<RecordValue> records;  // one for Record

  static OutValue Integer(int64_t value) { return {Form::Integer, value, {}, {}, {}}; }
  static OutValue Text(std::string cp936) { return {Form::Text, 0, std::move(cp936), {}, {}}; }
  static OutValue Bytes(std::string content) { return {Form::Bytes, 0, std::move(content), {}, {}}; }
  static OutValue Int64Array(std::vector<int64_t> values) { return {Form::Int64Array, 0, {}, std::move(values), {}}; }
  static OutValue Record(RecordValue value) { return {Form::Record, 0, {}, {}, {std::move(value)}}; }
  static OutValue Records(std::vector<RecordValue> values) { return {Form::RecordArray, 0, {}, {}, std::move(values)}; }
};

// What a stand-in answers. Unset parts take the default.
struct Answer {
  std::optional<std::string> text = {};  // Text result, code page 936
  std::optional<int64_t> integer = {};   // Bool (non-zero is true), Int32, Int64 and Address results
  // Values to store, each for one address argument named by its role ("records", "out1") or its position after
  // the PluginKey ("#3", counting from 1).
  std::vector<std::pair<std::string, OutValue>> stores = {};
  // "置文件下载": the caller's routine is called with each (received, total) pair, in order, before the result.
  std::vector<std::pair<int64_t, int64_t>> progress = {};
};

// Sets the standing answer of an API name (UTF-8). False, with *error saying why, for a name that is not in the
// wire table, a store whose argument does not exist or is not an address argument, or a form that does not fit.
bool SetAnswer(std::string_view apiName, Answer answer, std::string* error = nullptr);

// Queues a one-time answer: the next call of that API name uses it (queued answers are used in order), and later
// calls fall back to the standing answer. Fails as SetAnswer does.
bool QueueAnswer(std::string_view apiName, Answer answer, std::string* error = nullptr);

// Sets a function that answers calls of an API name from the recorded call (its arguments): consulted after the
// queued answers and before the standing one; returning nothing falls through. It runs on the calling thread with no
// lock held. An answer it returns that does not fit the row is not used (the call gets a note). An empty function
// removes it.
struct RecordedCall;
using AnswerFunction = std::function<std::optional<Answer>(const RecordedCall& call)>;
bool SetAnswerFunction(std::string_view apiName, AnswerFunction function, std::string* error = nullptr);

// Removes the standing and queued answers and the answer function of an API name.
void ClearAnswer(std::string_view apiName);

// The directory "取插件数据目录" returns unless scripted: code page 936, ending with a separator. By default the
// folder "xt-host-data" in the run directory, created when the first call asks for it.
void SetPluginDataDirectory(std::string cp936);
std::string PluginDataDirectory();

// The PluginKey the host gave. When set, a call with another key (or a null key) carries a note in its record.
void SetExpectedKey(std::optional<std::string> cp936);

// ---------------------------------------------------------------------------------------------------------------------
// The API description
// ---------------------------------------------------------------------------------------------------------------------

struct DescriptionOptions {
  // API names (UTF-8) the description leaves out.
  std::vector<std::string> leaveOut = {};
  // API names whose member holds this JSON value text instead of the stand-in's address: "\"12345\"" (a String of
  // digits), "18446744073709551616" (a huge number), "0".
  std::vector<std::pair<std::string, std::string>> values = {};
};

// The API description as the host passes it to the export: a JSON object, code page 936, one member per row of the
// wire table, in table order, holding the stand-in's address as an unsigned decimal integer (the 32-bit address on
// i686, the full 64-bit value on x86_64). Names in the options that are not in the table are ignored.
std::string ApiDescription(const DescriptionOptions& options = {});

// The address of a stand-in (row of kHostFunctions, or API name in UTF-8); 0 / nothing for an unknown one.
uintptr_t StandInAddress(std::size_t function) noexcept;
std::optional<uintptr_t> StandInAddress(std::string_view apiName);

// ---------------------------------------------------------------------------------------------------------------------
// Recorded calls
// ---------------------------------------------------------------------------------------------------------------------

// One argument as it arrived, with what its variable held at call time for address arguments.
struct RecordedArgument {
  ArgShape shape;               // the row's description of it
  std::size_t position = 0;   // after the PluginKey, counting from 1
  std::size_t width = 0;      // bytes on the wire (a Bytes argument: address and length together)
  int64_t integer = 0;        // Int32, Bool and Int64 values; the length of a Bytes argument as passed
  double real = 0;            // Double
  uintptr_t address = 0;      // a Text's pointer, a Bytes argument's data address, a variable's address, a routine
  bool null = false;          // the pointer (or a variable's content) was null
  bool malformed = false;     // a Bytes length below 0, data address 0 with a length, an array header that is bad
  std::string bytes;          // Text / Bytes content; &Text and &Bytes: the variable's content (all copied)
  int64_t referenced = 0;     // &int32 and &int64: the variable's value
  uintptr_t pointee = 0;      // &Text, &Bytes, &Record, &Record[], &int64[]: the pointer the variable held
  std::size_t elements = 0;   // &Record[] and &int64[]: the element count of the array the variable held
  std::vector<int64_t> int64s;  // &int64[]: its elements
};

inline constexpr std::size_t kTextCodeParserOperation = static_cast<std::size_t>(-1);

struct RecordedCall {
  uint64_t sequence = 0;       // process-wide order in which calls returned, from 1 (a call the host makes back
                               // into the plugin's routine returns before the host function that made it)
  std::size_t function = 0;    // row of kHostFunctions; kTextCodeParserOperation for the parser object's operations
  std::string apiName;         // UTF-8 ("TextCodeParser.operation5" for the parser object's operations)
  std::string key;             // the PluginKey as passed, code page 936 (never print it: display.h masks it)
  bool keyNull = false;
  bool keyMatches = true;      // false when an expected key is set and this one differs
  std::vector<RecordedArgument> arguments;
  ResultKind result = ResultKind::None;
  std::string resultText;      // the Text result, code page 936
  int64_t resultInteger = 0;   // Bool, Int32, Int64, Address results
  bool scripted = false;       // the answer came from a script, not the defaults
  uintptr_t object = 0;        // the text-code parser object an operation was called on
  std::vector<std::pair<std::size_t, OutValue>> stored;  // values stored, by argument position
  std::vector<std::string> notes;  // what the host noticed (UTF-8): key mismatch, malformed Bytes, null variables
  std::vector<std::string> faults; // the notes that are the caller's mistakes (each is among `notes` too): a null
                                   // Text, malformed Bytes, a variable at address 0, a wrong PluginKey, destroying
                                   // the host's own object
};

// Copies of the calls recorded so far, in order; those of one API name (UTF-8).
std::vector<RecordedCall> RecordedCalls();
std::vector<RecordedCall> RecordedCallsTo(std::string_view apiName);
std::size_t RecordedCallCount();
void ClearRecordedCalls();

// Called on the calling thread after each call has been recorded and answered (with no lock held). One observer at
// a time; an empty function removes it.
using CallObserver = std::function<void(const RecordedCall&)>;
void SetCallObserver(CallObserver observer);

// Back to the start: no calls, no answers, no observer, no expected key, the default data directory, and the next
// call numbered 1.
void ResetStandIns();

// The host function a stand-in is executing right now on the calling thread (UTF-8 API name), or null.
// Async-signal-safe: a fault handler may read it to say where a crash happened.
const char* HostFunctionInProgress() noexcept;

// Copies of the host's text-code parser object the caller has made and not yet destroyed.
int LiveTextCodeParserCopies() noexcept;

}  // namespace xt::host
