// The recorder and the answers behind every stand-in: decoding the wire words of a call by its row, choosing the
// answer, storing values through address arguments, and keeping the record.
#include "host/stand_in_host.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "contract/host_contract.h"
#include "host/stand_in_core.h"
#include "host/text_convert.h"
#include "host/host_blocks.h"
#include "host/system/host_system.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_directory.h"

namespace xt::host {

namespace {

// Bytes and Text arguments longer than this are not copied into the record (a length that large is a caller's
// mistake, and copying it would only move the crash into the host).
constexpr std::size_t kMaxCopiedBytes = std::size_t{256} << 20;

// What a row answers when nothing is scripted, beyond the plain defaults of its result kind.
enum class Default : uint8_t { Plain, False, DataDirectory, PictureCode, VoiceCode, VideoCode, TextCodeParser };

// Names are compared whole, so a row that isn't listed here gets Plain: an empty Text, 1 for a
// Bool, and an untouched integer otherwise. HandleCall reads the value only in the branch of the
// matching result kind, so False has an effect only on a Bool row.
Default DefaultOf(std::string_view name) {
  if (name == "框架正在初始化") return Default::False;
  if (name == "取插件数据目录") return Default::DataDirectory;
  if (name == "上传好友图片" || name == "上传群图片") return Default::PictureCode;
  if (name == "上传好友语音" || name == "上传群语音") return Default::VoiceCode;
  if (name == "上传小视频") return Default::VideoCode;
  if (name == "创建青柚文本代码解析类对象") return Default::TextCodeParser;
  return Default::Plain;
}

// What is scripted for one row, in the order HandleCall tries it: the front of `queued`, used
// once; then `function`; then `standing`. While the queue holds anything, the other two are not
// consulted.
struct Scripts {
  std::optional<Answer> standing;
  std::deque<Answer> queued;
  AnswerFunction function;
};

// `mutex` guards all the other fields. Answer functions and the observer are copied out under it
// and called after it is released, because they may call back into functions that take the same
// lock.
struct State {
  std::mutex mutex;
  std::map<std::size_t, Scripts> answers;
  std::vector<RecordedCall> calls;
  CallObserver observer;
  // Without a value no key comparison takes place; a null key is still reported.
  std::optional<std::string> expectedKey;
  // Without a value the default directory applies, and only that one is created on demand.
  std::optional<std::string> dataDirectory;
};

State& GetState() {
  static State* state = new State;  // never destroyed: stand-ins may run on threads that outlive static destruction
  return *state;
}

// Incremented in Publish while the state mutex is held, so sequence numbers rise in the same order
// as the entries of `calls`. The first call after a reset gets 1.
std::atomic<uint64_t> gSequence{0};

// Sixteen digits and the terminator fill the 17 bytes exactly. Leading zeros are kept: 255 gives
// 00000000000000FF.
std::string Hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

// 64-bit FNV-1a: xor first, then multiply, wrapping modulo 2^64. The loop variable is unsigned so
// that bytes above 127 are not sign-extended into the hash. Empty input returns the starting
// value.
uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

// The outer join with an empty name is there for the trailing separator. CurrentDataDirectory cuts
// the last character off before it creates the directory, so the two must change together.
std::string DefaultDataDirectory() {
  return platform::JoinPath(platform::JoinPath(platform::RunDirectory().view(), "xt-host-data"), "");
}

// Reads a value of type T from memory the caller gave (possibly unaligned).
template <typename T>
T Load(const void* at) {
  T value{};
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The type of `value` decides how many bytes are written, so callers must cast to the width of the
// variable. An int64_t passed for an Int32Ref would overwrite the four bytes after it.
template <typename T>
void StoreAt(void* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// strlen with a bound, for Texts of a caller that may have lost their terminator.
std::size_t BoundedLength(const char* text, std::size_t bound) {
  // The bound is tested before the byte is read, so text[bound] is never touched. Text with no
  // terminator within the bound yields `bound` itself.
  std::size_t n = 0;
  while (n < bound && text[n] != '\0') ++n;
  return n;
}

std::string Position(const RecordedArgument& arg) { return "argument " + std::to_string(arg.position); }

// A note that is the caller's mistake.
void Fault(RecordedCall& call, std::string note) {
  // Each fault goes into both lists, so `notes` also contains what `faults` does. The copy has to
  // come before the move, which leaves `note` without a usable value.
  call.faults.push_back(note);
  call.notes.push_back(std::move(note));
}

// Decodes the wire words of one call into recorded arguments.
void DecodeArguments(const HostFunction& row, const detail::WireWord* words, std::size_t count,
                     RecordedCall& call) {
  // `w` counts wire words while the loop below counts arguments, and they drift apart after a
  // Bytes argument. For a row (Bytes, Int32) the first argument takes words 0 and 1, the second
  // word 2.
  std::size_t w = 0;
  auto next = [&]() -> const detail::WireWord& {
    // Handed out once the words run out, so a short list decodes as zeros and null pointers
    // instead of reading past the array.
    static const detail::WireWord none{};
    return w < count ? words[w++] : none;
  };
  for (std::size_t i = 0; i < row.count; ++i) {
    RecordedArgument arg;
    arg.shape = row.arguments[i];
    // Positions start at 1, as in the "#n" store targets; code that indexes `arguments` subtracts
    // 1.
    arg.position = i + 1;
    arg.width = WireWidth(arg.shape.kind);
    switch (arg.shape.kind) {
      case ArgKind::Int32:
      case ArgKind::Bool:
        arg.integer = static_cast<int32_t>(next().integer);
        break;
      case ArgKind::Int64:
        arg.integer = next().integer;
        break;
      case ArgKind::Double:
        arg.real = next().real;
        break;
      case ArgKind::Text: {
        const auto* text = static_cast<const char*>(next().pointer);
        arg.address = reinterpret_cast<uintptr_t>(text);
        if (text == nullptr) {
          arg.null = true;
          Fault(call, Position(arg) + ": a Text passed as a null pointer (an empty Text is \"\")");
        } else {
          arg.bytes.assign(text, BoundedLength(text, kMaxCopiedBytes));
        }
        break;
      }
      case ArgKind::Bytes: {
        // The address word comes before the length word, and each next() advances `w`, so these
        // two statements must stay in this order.
        const auto* data = static_cast<const unsigned char*>(next().pointer);
        auto length = static_cast<int32_t>(next().integer);
        arg.address = reinterpret_cast<uintptr_t>(data);
        arg.integer = length;
        arg.null = data == nullptr;
        // The negative case has to be tested first: the later casts to size_t would turn -1 into a
        // huge length. Only a negative length or missing data marks the argument malformed; empty
        // Bytes with an address are a fault but still decode.
        if (length < 0) {
          arg.malformed = true;
          Fault(call, Position(arg) + ": Bytes with the negative length " + std::to_string(length));
        } else if (length > 0 && data == nullptr) {
          arg.malformed = true;
          Fault(call, Position(arg) + ": Bytes of " + std::to_string(length) + " bytes at address 0");
        } else if (length == 0 && data != nullptr) {
          Fault(call, Position(arg) + ": empty Bytes passed with a non-zero address");
        } else if (static_cast<std::size_t>(length) > kMaxCopiedBytes) {
          // The length stays in arg.integer although the bytes are left out. An int32 length can
          // reach 2147483647, well above the limit of 268435456.
          call.notes.push_back(Position(arg) + ": Bytes of " + std::to_string(length) + " bytes, too long to record");
        } else if (length > 0) {
          arg.bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        }
        break;
      }
      case ArgKind::Int32Ref:
      case ArgKind::Int64Ref: {
        const void* variable = next().pointer;
        arg.address = reinterpret_cast<uintptr_t>(variable);
        if (variable == nullptr) {
          arg.null = true;
          Fault(call, Position(arg) + ": the address of a variable is 0");
        } else {
          // The value on entry, read before any answer is stored, so the record can show both what
          // the plugin passed and what it got back. A 32-bit value is sign-extended.
          arg.referenced =
              arg.shape.kind == ArgKind::Int32Ref ? Load<int32_t>(variable) : Load<int64_t>(variable);
        }
        break;
      }
      case ArgKind::TextRef:
      case ArgKind::BytesRef:
      case ArgKind::RecordRef:
      case ArgKind::RecordArrayRef:
      case ArgKind::Int64ArrayRef: {
        // Two addresses are recorded: `address` is the plugin's variable, through which Store
        // writes later, and `pointee` is the block it held when the call came in.
        const void* variable = next().pointer;
        arg.address = reinterpret_cast<uintptr_t>(variable);
        if (variable == nullptr) {
          arg.null = true;
          Fault(call, Position(arg) + ": the address of a variable is 0");
          break;
        }
        const void* held = Load<const void*>(variable);
        arg.pointee = reinterpret_cast<uintptr_t>(held);
        // An empty variable is ordinary input and gives no fault. The break leaves only the
        // switch, so the argument is still added to the record.
        if (held == nullptr) break;
        if (arg.shape.kind == ArgKind::TextRef) {
          arg.bytes.assign(static_cast<const char*>(held), BoundedLength(static_cast<const char*>(held), kMaxCopiedBytes));
        } else if (arg.shape.kind == ArgKind::BytesRef) {
          // The data follows the header directly, hence `block + 1` below for its first byte.
          const auto* block = static_cast<const XtBytesBlock*>(held);
          if (block->length < 0) {
            arg.malformed = true;
            Fault(call, Position(arg) + ": the Bytes variable holds a block with a negative length");
          } else if (static_cast<std::size_t>(block->length) <= kMaxCopiedBytes) {
            arg.bytes.assign(reinterpret_cast<const char*>(block + 1), static_cast<std::size_t>(block->length));
          }
        } else if (arg.shape.kind != ArgKind::RecordRef) {
          // Count and slots are read only after this check has accepted the block. A RecordRef
          // skips the whole branch: only its pointer is recorded, not the fields of the record.
          if (!IsWellFormedArray(held)) {
            arg.malformed = true;
            Fault(call, Position(arg) + ": the array variable holds a malformed array block");
            break;
          }
          arg.elements = HostArrayCount(held);
          // Elements are copied only for Int64 arrays; a record array contributes just its count.
          // Slots are 8 bytes apart, so element 2 is read at offset 16.
          if (arg.shape.kind == ArgKind::Int64ArrayRef) {
            const unsigned char* slots = HostArraySlots(held);
            for (std::size_t k = 0; k < arg.elements; ++k) arg.int64s.push_back(Load<int64_t>(slots + 8 * k));
          }
        }
        break;
      }
      case ArgKind::Routine:
        arg.address = static_cast<uintptr_t>(next().integer);
        break;
    }
    // Null and malformed arguments are added too. This keeps call.arguments[i] in step with
    // row.arguments[i], which HandleCall relies on when it looks up a store's target.
    call.arguments.push_back(std::move(arg));
  }
}

// The position of a store's target ("records", "#3"), or 0.
std::size_t ResolveTarget(const HostFunction& row, std::string_view target) {
  // "#3" selects the third argument if the row has at least three; "#" alone, "#0" and anything
  // with a non-digit give 0.
  if (!target.empty() && target[0] == '#') {
    std::size_t n = 0;
    for (char c : target.substr(1)) {
      // Testing n before it is multiplied keeps a long digit string from overflowing: n can't
      // exceed 100 * 10 + 9 = 1009.
      if (c < '0' || c > '9' || n > 100) return 0;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n >= 1 && n <= row.count ? n : 0;
  }
  // Roles may be null and are then skipped. If two arguments share a role, the first is chosen,
  // and the later one can only be reached as "#n".
  for (std::size_t i = 0; i < row.count; ++i) {
    if (row.arguments[i].role != nullptr && target == row.arguments[i].role) return i + 1;
  }
  return 0;
}

// The default case rejects kinds passed by value, so a store can only be aimed at an argument that
// is the address of a variable.
bool FormFits(ArgKind kind, OutValue::Form form) {
  switch (kind) {
    case ArgKind::Int32Ref:
    case ArgKind::Int64Ref:
      return form == OutValue::Form::Integer;
    case ArgKind::TextRef:
      return form == OutValue::Form::Text;
    case ArgKind::BytesRef:
      return form == OutValue::Form::Bytes;
    case ArgKind::Int64ArrayRef:
      return form == OutValue::Form::Int64Array;
    case ArgKind::RecordRef:
      return form == OutValue::Form::Record;
    case ArgKind::RecordArrayRef:
      return form == OutValue::Form::RecordArray;
    default:
      return false;
  }
}

// Checks an answer against its row and turns store targets into "#n" positions.
bool Validate(const HostFunction& row, Answer& answer, std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  // Works on the answer in place: targets are rewritten as the loop goes, so after a failure some
  // may already be changed. Callers drop an answer that fails.
  for (auto& [target, value] : answer.stores) {
    std::size_t position = ResolveTarget(row, target);
    if (position == 0) return fail("\"" + std::string(row.name) + "\" has no argument \"" + target + "\"");
    const ArgShape& arg = row.arguments[position - 1];
    if (!FormFits(arg.kind, value.form)) {
      return fail("argument " + std::to_string(position) + " of \"" + std::string(row.name) + "\" is " +
                  KindLabel(arg) + ", which cannot hold that value");
    }
    if (value.form == OutValue::Form::Record || value.form == OutValue::Form::RecordArray) {
      for (const RecordValue& record : value.records) {
        std::string why;
        // Only success or failure matters here; a record that can't be laid out is refused with
        // the reason before Store would try to build it.
        if (!PlatformOffsets(arg.record, record, &why)) return fail(std::string(RecordKindName(arg.record)) + ": " + why);
      }
    }
    // If "records" names the third argument, it becomes "#3", and ResolveTarget in HandleCall then
    // finds it by number.
    target = "#" + std::to_string(position);
  }
  // Progress is delivered by calling a routine the plugin passed, so a row without such an
  // argument can't carry it.
  if (!answer.progress.empty()) {
    bool hasRoutine = false;
    for (std::size_t i = 0; i < row.count; ++i) hasRoutine |= row.arguments[i].kind == ArgKind::Routine;
    if (!hasRoutine) return fail("\"" + std::string(row.name) + "\" takes no routine to report progress to");
  }
  return true;
}

// Returns null when no block could be made; Store turns that into a note. An empty list skips the
// copy but still asks for a block.
void* NewInt64Array(const std::vector<int64_t>& values) {
  void* block = NewHostArray(values.size(), 8);
  if (block && !values.empty()) std::memcpy(HostArraySlots(block), values.data(), 8 * values.size());
  return block;
}

// Stores one value through the variable of an argument, releasing what the variable held.
void Store(const RecordedArgument& arg, const OutValue& value, RecordedCall& call) {
  // DecodeArguments has already recorded the fault for this address, so a plain note is enough
  // here.
  if (arg.address == 0) {
    call.notes.push_back(Position(arg) + ": nothing stored, the variable's address is 0");
    return;
  }
  void* variable = reinterpret_cast<void*>(arg.address);
  std::string error;
  void* made = nullptr;
  switch (arg.shape.kind) {
    case ArgKind::Int32Ref:
      // The cast makes StoreAt write four bytes. Integer variables own no block, so both integer
      // cases return before the release step below.
      StoreAt(variable, static_cast<int32_t>(value.integer));
      call.stored.emplace_back(arg.position, value);
      return;
    case ArgKind::Int64Ref:
      StoreAt(variable, value.integer);
      call.stored.emplace_back(arg.position, value);
      return;
    case ArgKind::TextRef:
      made = NewHostText(value.bytes);
      break;
    case ArgKind::BytesRef:
      made = NewHostBytes(value.bytes);
      break;
    case ArgKind::Int64ArrayRef:
      made = NewInt64Array(value.int64s);
      break;
    case ArgKind::RecordRef:
      made = BuildRecord(arg.shape.record, value.records.front(), &error);
      break;
    case ArgKind::RecordArrayRef:
      made = BuildRecordArray(arg.shape.record, value.records, &error);
      break;
    default:
      return;
  }
  // The new block is made before the variable is touched, so on failure the plugin's variable
  // keeps its old value.
  if (made == nullptr) {
    call.notes.push_back(Position(arg) + ": nothing stored (" + (error.empty() ? "out of memory" : error) + ")");
    return;
  }
  // The variable gets the new block before the old one is released, so it doesn't point at freed
  // memory in between.
  void* old = Load<void*>(variable);
  StoreAt(variable, made);
  switch (arg.shape.kind) {
    case ArgKind::RecordRef:
      ReleaseRecord(arg.shape.record, old);
      break;
    case ArgKind::RecordArrayRef:
      // A malformed block gives no reliable count or slots to walk, so only the block itself is
      // freed and not the records it may refer to.
      if (old != nullptr && !IsWellFormedArray(old)) {
        FreeHostBlock(old);
      } else {
        ReleaseRecordArray(arg.shape.record, old);
      }
      break;
    default:
      // Text, Bytes and Int64 array blocks hold no further blocks, so a single free is enough.
      FreeHostBlock(old);
      break;
  }
  // Reached only after the variable was written, so `stored` lists what the plugin really
  // received.
  call.stored.emplace_back(arg.position, value);
}

// Keeps Text results alive for the caller: until the same thread calls the same function again. Each thread's texts
// live in a table of its own, made on its first call and never freed: with a thread_local table (an object with a
// destructor) the i686 programs crashed now and then as a thread ended, in free() called from the runtime's
// thread-exit cleanup. The thread holds only a pointer; the tables stay listed, so that leak checkers see them held.
const char* KeepText(std::size_t function, std::string text) {
  using Kept = std::array<std::string, kHostFunctionCount>;
  static thread_local Kept* kept = nullptr;
  if (kept == nullptr) {
    // Guards only the list of tables. Each table is used by the one thread that made it and needs
    // no lock.
    static std::mutex tablesMutex;
    static auto* tables = new std::vector<std::unique_ptr<Kept>>;  // never destroyed, like the stand-ins' state
    auto made = std::make_unique<Kept>();
    // Taken before ownership moves into `tables`. The table lives on the heap, so this pointer
    // stays valid when the vector grows.
    kept = made.get();
    std::lock_guard lock(tablesMutex);
    tables->push_back(std::move(made));
  }
  (*kept)[function] = std::move(text);
  return (*kept)[function].c_str();
}

// The code is derived from the bytes recorded for the first Bytes argument flagged as media, so
// the same picture gives the same code on each run. A call without such an argument gets the bare
// form, such as "[pic]".
std::string MediaCode(const RecordedCall& call, std::string_view prefix) {
  for (const RecordedArgument& arg : call.arguments) {
    if (arg.shape.kind == ArgKind::Bytes && (arg.shape.flags & kMedia)) {
      return "[" + std::string(prefix) + ",hash=" + Hex64(Fnv1a(arg.bytes)) + "]";
    }
  }
  return "[" + std::string(prefix) + "]";
}

// The path is copied under the lock and the file system is touched after it is released. A
// directory set through SetPluginDataDirectory is returned as given and not created here.
std::string CurrentDataDirectory(bool create) {
  State& state = GetState();
  std::string directory;
  bool isDefault = false;
  {
    std::lock_guard lock(state.mutex);
    isDefault = !state.dataDirectory.has_value();
    directory = isDefault ? DefaultDataDirectory() : *state.dataDirectory;
  }
  if (create && isDefault && !platform::DirectoryExists(directory)) {
    // Leaves out the trailing separator that DefaultDataDirectory put at the end.
    platform::CreateDirectoryAt(std::string_view(directory).substr(0, directory.size() - 1));
  }
  return directory;
}

// Numbers the call, files a copy and then tells the observer. The observer runs without the lock
// and may therefore read the records. When several threads publish at once, it can see their calls
// in another order than their sequence numbers.
void Publish(RecordedCall call) {
  State& state = GetState();
  CallObserver observer;
  {
    std::lock_guard lock(state.mutex);
    call.sequence = ++gSequence;
    state.calls.push_back(call);
    observer = state.observer;
  }
  if (observer) observer(call);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The call path
// ---------------------------------------------------------------------------------------------------------------------
namespace detail {

StandInResult HandleCall(std::size_t function, const char* key, const WireWord* words, std::size_t count) noexcept {
  const HostFunction& row = kHostFunctions[function];
  // The host function in progress on this thread, for a fault report; a routine the host calls back may make another.
  const char* outer = system::ThreadMark();
  system::SetThreadMark(row.name);
  State& state = GetState();

  RecordedCall call;
  call.function = function;
  call.apiName = row.name;
  call.keyNull = key == nullptr;
  if (key != nullptr) call.key.assign(key, BoundedLength(key, kMaxCopiedBytes));
  call.result = row.result;
  DecodeArguments(row, words, count, call);

  std::optional<Answer> answer;
  std::optional<Answer> standing;
  AnswerFunction answerFunction;
  {
    std::lock_guard lock(state.mutex);
    // Only the flag is set here; the fault is added after the answer function has run, so that
    // function sees keyMatches but not yet the fault.
    if (state.expectedKey && (call.keyNull || call.key != *state.expectedKey)) call.keyMatches = false;
    auto found = state.answers.find(function);
    if (found != state.answers.end()) {
      // Takes one queued answer per call. It was validated when it was added and needs no second
      // check.
      if (!found->second.queued.empty()) {
        answer = std::move(found->second.queued.front());
        found->second.queued.pop_front();
      } else {
        // Copied so the function can run after the lock is released; under the lock, a call from
        // it to SetAnswer or RecordedCalls would deadlock.
        answerFunction = found->second.function;
        standing = found->second.standing;
      }
    }
  }
  if (!answer && answerFunction) {
    answer = answerFunction(call);
    std::string why;
    // A function's answer exists only once it is called, so it is checked on each call. If it is
    // refused, the standing answer takes over, and after that the default.
    if (answer && !Validate(row, *answer, &why)) {
      call.notes.push_back("the answer function's answer is not used: " + why);
      answer.reset();
    }
  }
  if (!answer) answer = std::move(standing);
  // A null key also clears keyMatches when a key is expected; the else keeps it from being
  // reported twice.
  if (call.keyNull) Fault(call, "the PluginKey was passed as a null pointer");
  else if (!call.keyMatches) Fault(call, "the PluginKey is not the one the host gave");
  call.scripted = answer.has_value();

  // The result: scripted, else the row's default.
  Default behaviour = DefaultOf(row.name);
  if (row.result == ResultKind::Text) {
    // An answer may consist of stores or progress alone. Without a text of its own the row's
    // default still applies.
    if (answer && answer->text) {
      call.resultText = *answer->text;
    } else if (behaviour == Default::DataDirectory) {
      call.resultText = CurrentDataDirectory(true);
    } else if (behaviour == Default::PictureCode) {
      call.resultText = MediaCode(call, "pic");
    } else if (behaviour == Default::VoiceCode) {
      call.resultText = MediaCode(call, "voice");
    } else if (behaviour == Default::VideoCode) {
      call.resultText = MediaCode(call, "video");
    }
  } else if (row.result != ResultKind::None) {
    if (answer && answer->integer) {
      call.resultInteger = *answer->integer;
    } else if (behaviour == Default::TextCodeParser) {
      call.resultInteger = static_cast<int64_t>(TextCodeParserVariableAddress());
    } else if (row.result == ResultKind::Bool) {
      // Bool rows succeed by default, so a plugin under test carries on with no script at all.
      call.resultInteger = behaviour == Default::False ? 0 : 1;
    }
  }
  // Bool results are brought to 0 or 1, so a scripted 5 is recorded and returned as 1. The next
  // line cuts an Int32 result to its low 32 bits, so the record shows what the plugin receives:
  // 4294967297 becomes 1.
  if (row.result == ResultKind::Bool) call.resultInteger = call.resultInteger != 0 ? 1 : 0;
  if (row.result == ResultKind::Int32) call.resultInteger = static_cast<int32_t>(call.resultInteger);

  if (answer) {
    for (const auto& [target, value] : answer->stores) {
      std::size_t position = ResolveTarget(row, target);
      if (position != 0) Store(call.arguments[position - 1], value, call);
    }
    // Runs after the stores, so a routine already finds the variables filled. The calls are made
    // on the plugin's own thread before the host function returns.
    for (const auto& [received, total] : answer->progress) {
      for (const RecordedArgument& arg : call.arguments) {
        if (arg.shape.kind != ArgKind::Routine || arg.address == 0) continue;
        reinterpret_cast<XtFileDownloadRoutine>(arg.address)(received, total);
        call.notes.push_back("called the routine with " + std::to_string(received) + " of " + std::to_string(total));
      }
    }
  }

  StandInResult result;
  // The returned pointer must refer to the kept copy: `call` is moved away two lines below, and
  // its text goes with it.
  if (row.result == ResultKind::Text) result.text = KeepText(function, call.resultText);
  result.integer = call.resultInteger;
  // A host call made from inside a progress routine has been published by now, so it has a lower
  // sequence number than the call that contains it.
  Publish(std::move(call));
  // Puts back the name of the enclosing call, if any, so a fault after a nested call is blamed on
  // the right function.
  system::SetThreadMark(outer);
  return result;
}

// Goes through Publish, so parser calls share one numbering with the ordinary calls.
void RecordExtraCall(RecordedCall call) noexcept { Publish(std::move(call)); }

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------------------------------
namespace {
// Checks everything before taking the lock, so a refused answer leaves the existing scripts as
// they were. `answer` is a copy, and the target rewriting in Validate does not reach the caller's
// object.
bool AddAnswer(std::string_view apiName, Answer answer, bool queue, std::string* error) {
  auto function = FindHostFunction(apiName);
  if (!function) {
    if (error) *error = "\"" + std::string(apiName) + "\" is not a host API function";
    return false;
  }
  if (!Validate(kHostFunctions[*function], answer, error)) return false;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  Scripts& scripts = state.answers[*function];
  if (queue) {
    scripts.queued.push_back(std::move(answer));
  } else {
    scripts.standing = std::move(answer);
  }
  return true;
}
}  // namespace

// Replaces an earlier standing answer and leaves queued answers and the answer function in place.
bool SetAnswer(std::string_view apiName, Answer answer, std::string* error) {
  return AddAnswer(apiName, std::move(answer), false, error);
}

// Answers are used up first in, first out, one per call; two queued answers cover the next two
// calls, and the third falls back to the function or the standing answer.
bool QueueAnswer(std::string_view apiName, Answer answer, std::string* error) {
  return AddAnswer(apiName, std::move(answer), true, error);
}

// Nothing about the answers can be checked here; HandleCall validates them one by one. An empty
// function switches the mechanism off for this row.
bool SetAnswerFunction(std::string_view apiName, AnswerFunction answerFunction, std::string* error) {
  auto function = FindHostFunction(apiName);
  if (!function) {
    if (error) *error = "\"" + std::string(apiName) + "\" is not a host API function";
    return false;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.answers[*function].function = std::move(answerFunction);
  return true;
}

// Drops the queue, the function and the standing answer together. Unknown names are ignored.
void ClearAnswer(std::string_view apiName) {
  auto function = FindHostFunction(apiName);
  if (!function) return;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.answers.erase(*function);
}

void SetPluginDataDirectory(std::string cp936) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.dataDirectory = std::move(cp936);
}

// Asks without creating the directory, so looking up the path has no side effect.
std::string PluginDataDirectory() { return CurrentDataDirectory(false); }

// No value turns the comparison off. Calls already recorded keep the verdict they got.
void SetExpectedKey(std::optional<std::string> cp936) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.expectedKey = std::move(cp936);
}

// ---------------------------------------------------------------------------------------------------------------------
// The description
// ---------------------------------------------------------------------------------------------------------------------
std::string ApiDescription(const DescriptionOptions& options) {
  // Converted once and kept for later descriptions. Entry f belongs to row f, so the order must
  // stay that of the wire table.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> converted;
    for (std::size_t f = 0; f < kHostFunctionCount; ++f) converted.push_back(Utf8ToCp936(kHostFunctions[f].name));
    return converted;
  }();
  std::string text = "{";
  bool first = true;
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    std::string_view name = kHostFunctions[f].name;
    bool leftOut = false;
    // Options are matched against the UTF-8 names of the table, although the output carries the
    // CP936 ones.
    for (const std::string& out : options.leaveOut) leftOut |= out == name;
    if (leftOut) continue;
    std::string value = std::to_string(static_cast<unsigned long long>(StandInAddress(f)));
    // The replacement is inserted as it stands, so a JSON string must bring its own quotes. With
    // several entries for one name the last wins.
    for (const auto& [which, replacement] : options.values) {
      if (which == name) value = replacement;
    }
    // A flag is needed rather than f > 0, because the first rows may be left out. With every row
    // left out the result is "{}".
    if (!first) text += ',';
    first = false;
    text += '"';
    text += names[f];
    text += "\":";
    text += value;
  }
  text += '}';
  return text;
}

// Gives 0 for a row number outside the table.
uintptr_t StandInAddress(std::size_t function) noexcept { return detail::StandInFunctionAddress(function); }

std::optional<uintptr_t> StandInAddress(std::string_view apiName) {
  auto function = FindHostFunction(apiName);
  if (!function) return std::nullopt;
  return StandInAddress(*function);
}

// ---------------------------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------------------------
std::vector<RecordedCall> RecordedCalls() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // A copy, so the caller can go through it while other threads keep recording.
  return state.calls;
}

std::vector<RecordedCall> RecordedCallsTo(std::string_view apiName) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  std::vector<RecordedCall> selected;
  for (const RecordedCall& call : state.calls) {
    if (call.apiName == apiName) selected.push_back(call);
  }
  return selected;
}

std::size_t RecordedCallCount() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.calls.size();
}

// The sequence counter runs on: if five calls were recorded and then cleared, the next one is
// number 6. ResetStandIns starts again at 1.
void ClearRecordedCalls() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.calls.clear();
}

// A call being published on another thread may already have copied the old observer and can still
// invoke it after this returns, so what that observer refers to must live on a little longer.
void SetCallObserver(CallObserver observer) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.observer = std::move(observer);
}

// The counter is reset under the same lock Publish holds when it increments it. Texts kept by
// KeepText are not touched, so pointers already given to the plugin stay valid.
void ResetStandIns() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.answers.clear();
  state.calls.clear();
  state.observer = nullptr;
  state.expectedKey.reset();
  state.dataDirectory.reset();
  gSequence = 0;
}

// Reads the mark of the calling thread only, so it must be asked on the thread that is inside the
// host function.
const char* HostFunctionInProgress() noexcept { return system::ThreadMark(); }

}  // namespace xt::host
