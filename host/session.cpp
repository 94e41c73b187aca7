/*
 * Runs one plugin from loading to unloading and logs what happens, as text or as JSON lines. Run
 * prepares the folders and the host's answers, loads and registers the plugin, shows its
 * information, then delivers the scenario's steps or the lines typed at the prompt. Host calls the
 * plugin makes meanwhile come back through OnCall, which logs them, checks permissions and saves
 * media. Steps return an exit code, and anything but success ends the run. Output and permission
 * state have a mutex each, because calls may arrive while other work is going on.
 */
#include "host/session.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "contract/host_contract.h"
#include "host/call_review.h"
#include "host/display.h"
#include "host/folders.h"
#include "host/guarded_call.h"
#include "host/host_record.h"
#include "host/plugin_info.h"
#include "host/plugin_loader.h"
#include "host/prompt.h"
#include "host/refusal_line.h"
#include "host/stand_in_host.h"
#include "host/system/host_system.h"
#include "host/text_convert.h"
#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

// Accepts both kinds of slash, so "a/b\c.dll" gives "c.dll"; a path without one comes back whole.
std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// State of a single run. It keeps a reference to the options, which must outlive it.
class Session {
 public:
  explicit Session(const SessionOptions& options) : options_(options) {}

  int Run();

 private:
  // ------------------------------------------------------------------------------------------------ output
  void Line(const std::string& text) {
    // Held for the whole line, so that lines written from different threads do not mix. The flush
    // below gets the line out even if the plugin crashes right after it.
    std::lock_guard lock(outputMutex_);
    std::fputs(text.c_str(), options_.out);
    std::fputc('\n', options_.out);
    std::fflush(options_.out);
  }
  void Emit(const std::string& text, const Json& json) {
    if (options_.jsonLines) {
      // The replacing error handler matters: text from a plugin may not be valid UTF-8, and dump
      // would throw on it by default.
      Line(json.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else {
      Line(text);
    }
  }
  // Reports a failure in the log and on the error stream and returns the exit code, so a step can
  // end with "return Refuse(...)". RefusalLine may give an empty line, and then the log gets
  // nothing.
  int Refuse(const std::string& message, int code = kExitPluginRefused) {
    std::string line = RefusalLine(options_.jsonLines, options_.out == stdout, "error      ", message);
    if (!line.empty()) Line(line);
    TellRefusal(options_.err, message);
    return code;
  }
  void Warn(const std::string& message) { Emit("  warning    " + message, {{"type", "warning"}, {"message", message}}); }

  // ------------------------------------------------------------------------------------------------ steps
  int LoadPlugin();
  int Register();
  void ShowInfo();
  int ApplyAnswers(const std::vector<ScenarioAnswer>& answers, int line);
  int Deliver(const ScenarioEvent& event, const std::string& where);
  int Interactive();
  void OnCall(const RecordedCall& call);
  void CheckPermission(const RecordedCall& call);
  void Unload();

  const SessionOptions& options_;
  std::mutex outputMutex_;
  // Null while nothing is loaded and again after Unload.
  platform::LoadedLibrary* library_ = nullptr;
  XtInitialiseFunction initialise_ = nullptr;
  std::string key_;
  std::string uploadsFolder_;  // UTF-8
  PluginInfo info_;
  // Set once an answer for api是否有权限 has been applied; Run then leaves that answer in place instead
  // of installing its own.
  bool scriptedPermission_ = false;
  bool initialiseAsked_ = false;                // 初始化 asked "框架正在初始化"
  bool registrationQuestionDescribed_ = true;  // the description held its address (the scenario did not change it)
  int events_ = 0;
  int uploads_ = 0;
  // Atomic because OnCall raises it without holding a mutex.
  std::atomic<uint64_t> calls_{0};
  int64_t botAccount_ = 10000;
  // The permission warnings: the calls made before the reply was read, and the functions warned about.
  std::mutex permissionMutex_;
  // Guarded by permissionMutex_ together with the two containers below. Until it is true, calls
  // are put aside in earlyCalls_ instead of being judged.
  bool infoKnown_ = false;
  std::vector<RecordedCall> earlyCalls_;
  std::set<std::string> warnedApis_;
};

// Runs for each host call the plugin makes. The call is logged first, so that a warning or a saved
// file appears below the call it belongs to.
void Session::OnCall(const RecordedCall& call) {
  ++calls_;
  Line(options_.jsonLines ? CallAsJsonLine(call) : "  call " + std::to_string(call.sequence) + "  " + DescribeCall(call));
  CheckPermission(call);
  for (const RecordedArgument& arg : call.arguments) {
    // Saves just the Bytes arguments that are marked as media and hold something; the rest have
    // been shown in the call's own line.
    if (arg.shape.kind != ArgKind::Bytes || !(arg.shape.flags & kMedia) || arg.bytes.empty()) continue;
    std::string role = arg.shape.role ? arg.shape.role : "media";
    char number[16];
    // The number is padded to four digits so that files sort in call order: call 7 gives names
    // starting with "0007-", followed by the role and an extension chosen from the content.
    std::snprintf(number, sizeof number, "%04llu", static_cast<unsigned long long>(call.sequence));
    std::string path = JoinPath(uploadsFolder_, std::string(number) + "-" + role + std::string(MediaExtension(arg.bytes)));
    std::string type(SniffMediaType(arg.bytes));
    // A file that cannot be written costs a warning, not the session, and is not counted as an
    // upload.
    if (!platform::WriteWholeFile(Utf8ToCp936(path), arg.bytes.data(), arg.bytes.size())) {
      Warn("could not save the " + role + " of call " + std::to_string(call.sequence) + " to " + path);
      continue;
    }
    ++uploads_;
    Emit("  saved      " + role + " of call " + std::to_string(call.sequence) + " (" + std::to_string(arg.bytes.size()) +
             " bytes" + (type.empty() ? "" : ", " + type) + "): " + path,
         {{"type", "saved"}, {"call", call.sequence}, {"role", role}, {"bytes", arg.bytes.size()}, {"mediaType", type},
          {"path", path}});
  }
}

int Session::LoadPlugin() {
  const std::string& path = options_.pluginPath;
  if (path.empty()) return Refuse("no plugin given", kExitBadInput);
  // CheckPluginFile gives the reason for a refusal, and an empty string means the file may be
  // loaded.
  if (std::string why = CheckPluginFile(path); !why.empty()) return Refuse(why);

  Emit("load       " + path, {{"type", "load"}, {"path", path}});
  // Loading runs the library's own start-up code, so a crash there has to be reported as such. The
  // context is cleared afterwards, or a later fault would be blamed on this step.
  SetFaultContext("loading the plugin library (its start-up code)");
  LoadedPlugin plugin = LoadPluginLibrary(path);
  ClearFaultContext();
  library_ = plugin.library;
  initialise_ = plugin.initialise;
  if (initialise_ == nullptr) return Refuse(plugin.error);
  return kExitSuccess;
}

// Calls 初始化, checks how it behaved and reads its reply into info_. Besides exit codes it returns
// -1 when the plugin answered empty because the host said it was initialising.
int Session::Register() {
  DescriptionOptions description;
  if (options_.scenario) {
    description.leaveOut = options_.scenario->host.leaveOut;
    description.values = options_.scenario->host.descriptionValues;
  }
  std::string text = ApiDescription(description);
  std::size_t described = kHostFunctionCount - description.leaveOut.size();
  Emit("initialise 初始化 with " + std::to_string(described) + " host functions described",
       {{"type", "initialise"}, {"described", described}});

  SetFaultContext("初始化 (the plugin's registration)");
  CheckedResult result = CallInitialise(initialise_, text.c_str(), key_.c_str());
  // stackError is the difference from the 8 bytes that two 32-bit arguments take. A function that
  // leaves the clean-up to its caller removes none, so the difference is -8 and the message says 0
  // bytes instead of 8.
  if (result.stackError != 0) {
    return Refuse("初始化 removed " + std::to_string(8 + result.stackError) +
                  " bytes of arguments from the stack instead of 8: it must be stdcall with two arguments");
  }
  if (result.clobbered != 0) {
    return Refuse("初始化 did not preserve " + ClobberedRegisters(result.clobbered) +
                  ", which the calling convention has a callee keep");
  }
  const char* reply = reinterpret_cast<const char*>(result.value);
  if (reply == nullptr) {
    ClearFaultContext();
    return Refuse("初始化 returned a null pointer instead of its information text");
  }
  // A wrong pointer shows itself only when the copy below reads through it, so the fault context
  // names the reply and not the call.
  SetFaultContext("reading the reply of 初始化 (the pointer it returned)");
  std::string copy(reply);
  ClearFaultContext();
  Emit("reply      " + std::to_string(copy.size()) + " bytes", {{"type", "reply"}, {"bytes", copy.size()}});
  // The recorded calls have to be looked at here, because Deliver clears the record after a
  // callback.
  initialiseAsked_ = !RecordedCallsTo("框架正在初始化").empty();
  registrationQuestionDescribed_ = true;
  // One match makes the flag false for good. A question that was left out, or whose description
  // was changed, is no ground for the warning in Run.
  for (const std::string& name : description.leaveOut) registrationQuestionDescribed_ &= name != "框架正在初始化";
  for (const auto& [name, value] : description.values) registrationQuestionDescribed_ &= name != "框架正在初始化";

  // An empty reply is accepted only if at least one answer to the question was nonzero. Otherwise
  // it goes on to CheckPluginInfo like any other reply.
  if (copy.empty()) {
    bool initialising = false;
    for (const RecordedCall& call : RecordedCallsTo("框架正在初始化")) initialising |= call.resultInteger != 0;
    if (initialising) {
      Emit("done       the plugin answered empty, as it must while the host says it is initialising; "
           "nothing is delivered",
           {{"type", "done"}, {"initialising", true}});
      // Not an exit code: Run takes it as the sign to unload the plugin and end with success.
      return -1;
    }
  }
  std::string error;
  auto info = CheckPluginInfo(copy, &error);
  if (!info) return Refuse("the plugin's information reply is malformed: " + error);
  info_ = std::move(*info);
  return kExitSuccess;
}

void Session::ShowInfo() {
  std::string callbacks;
  Json callbackList = Json::array();
  for (EventKind kind : info_.listed) {
    std::string label = EventLabel(kind);
    callbacks += (callbacks.empty() ? "" : ", ") + label;
    callbackList.push_back(label);
  }
  Json permissions = Json::array();
  for (const PermissionRequest& p : info_.permissions) {
    permissions.push_back({{"api", p.api}, {"state", p.state}, {"safe", p.safe}, {"desc", p.description}});
  }
  Emit("plugin     " + info_.name + " " + info_.version + " by " + info_.author + " (sdk " + info_.sdkVersion + ")",
       {{"type", "info"}, {"name", info_.name}, {"author", info_.author}, {"version", info_.version},
        {"description", info_.description}, {"sdk", info_.sdkVersion}, {"callbacks", callbackList},
        {"permissions", permissions}});
  // The JSON object above already carries these details, so the extra lines are for the text log
  // alone.
  if (!options_.jsonLines) {
    Line("  describe   " + info_.description);
    Line("  callbacks  " + (callbacks.empty() ? std::string("none") : callbacks));
    for (const PermissionRequest& p : info_.permissions) {
      Line("  permission " + p.api + ": state " + p.state + ", safe " + p.safe + (p.safe == "0" ? " (sensitive)" : "") +
           ", \"" + p.description + "\"");
    }
  }
  for (const std::string& warning : info_.warnings) Warn(warning);
}

// Applies answers in order and stops at the first that is refused, leaving the earlier ones in
// force. A queued answer is logged as used once, the others as holding from here on.
int Session::ApplyAnswers(const std::vector<ScenarioAnswer>& answers, int line) {
  for (const ScenarioAnswer& answer : answers) {
    std::string error;
    bool ok = answer.queued ? QueueAnswer(answer.api, answer.answer, &error)
                            : SetAnswer(answer.api, answer.answer, &error);
    if (!ok) {
      return Refuse((options_.scenario ? options_.scenario->file : std::string("scenario")) + ":" +
                        std::to_string(line) + ": " + error,
                    kExitBadInput);
    }
    scriptedPermission_ |= answer.api == "api是否有权限";
    if (line > 0) {
      Emit("answer     " + answer.api + (answer.queued ? " (once)" : "") + " from here on",
           {{"type", "answer"}, {"api", answer.api}, {"once", answer.queued}, {"line", line}});
    }
  }
  return kExitSuccess;
}

// The delivered fields as one JSON object: numbers, texts in UTF-8, null, {"bytes": n} for Bytes, hexadecimal digits
// for plain runs.
Json FieldsAsJson(const std::vector<HostRecord::Field>& fields) {
  Json object = Json::object();
  for (const HostRecord::Field& value : fields) {
    std::string name(value.field->name);
    switch (value.field->kind) {
      case EventFieldKind::Int64:
      case EventFieldKind::Int32:
        object[name] = value.integer;
        break;
      case EventFieldKind::Text:
        // A null text and an empty one stay distinct in the log: null against "".
        object[name] = value.null ? Json(nullptr) : Json(Cp936ToUtf8(value.bytes));
        break;
      case EventFieldKind::Bytes:
        // The content is left out and its size given, so three bytes appear as {"bytes": 3}.
        object[name] = value.null ? Json(nullptr) : Json({{"bytes", value.bytes.size()}});
        break;
      case EventFieldKind::Plain: {
        static const char digits[] = "0123456789ABCDEF";
        std::string hex;
        // The byte is unsigned, so both halves lie between 0 and 15: 0x4A becomes "4A".
        for (unsigned char b : value.bytes) hex += {digits[b >> 4], digits[b & 15]};
        object[name] = hex;
        break;
      }
    }
  }
  return object;
}

// Logs one event, calls the plugin's callback for it and checks how the callback returned. `where`
// names the event's origin and may be empty. An event without a callback counts as delivered
// successfully.
int Session::Deliver(const ScenarioEvent& event, const std::string& where) {
  ++events_;
  const std::string label = EventLabel(event.kind);
  std::string name(EventName(event.kind));
  // Must live until the end of the method: the callback gets the record's address, and Changed
  // looks at it afterwards.
  HostRecord record(event);
  std::vector<HostRecord::Field> fields = record.Fields();
  Json json = {{"type", "event"}, {"index", events_}, {"event", name}};
  if (!where.empty()) json["at"] = where;
  if (!fields.empty()) json["fields"] = FieldsAsJson(fields);
  std::string head = "event " + std::to_string(events_);
  // Pads the head to 11 columns but always leaves a space: "event 3" grows from 7 to 11
  // characters, while "event 12345", already 11 long, grows to 12.
  head.resize(std::max<std::size_t>(head.size() + 1, 11), ' ');
  Emit(head + name + EventSummary(event) + (where.empty() ? "" : "  (" + where + ")"), json);
  if (!fields.empty() && !options_.jsonLines) Line("  fields     " + DescribeFields(fields));

  // Callback addresses are indexed by the kind's numeric value, and zero means that the plugin
  // registered none.
  uintptr_t address = info_.callbacks[static_cast<std::size_t>(event.kind)];
  if (address == 0) {
    Emit("  skipped    the plugin registered no " + label + " callback",
         {{"type", "skipped"}, {"index", events_}, {"reason", "no callback"}});
    return kExitSuccess;
  }
  SetFaultContext("the " + label + " callback (event " + std::to_string(events_) +
                  (where.empty() ? "" : ", " + where) + ")");
  // An event with a record passes its address as the one argument; an event without one is called
  // with none.
  CheckedResult result = record.address() ? CallRecordCallback(address, record.address()) : CallPlainCallback(address);
  ClearFaultContext();
  if (result.stackError != 0) {
    // The expected clean-up follows the kind of call made above. A callback that removes nothing
    // although it got a pointer has a stackError of -4, reported as 0 instead of 4.
    int expected = record.address() ? 4 : 0;
    return Refuse("the " + label + " callback removed " + std::to_string(expected + result.stackError) +
                  " bytes of arguments from the stack instead of " + std::to_string(expected) + ": it must be stdcall with " +
                  (record.address() ? "one pointer argument" : "no arguments"));
  }
  if (result.clobbered != 0) {
    return Refuse("the " + label + " callback did not preserve " + ClobberedRegisters(result.clobbered) +
                  ", which the calling convention has a callee keep");
  }
  // Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF is logged as -1.
  auto value = static_cast<int32_t>(static_cast<uint32_t>(result.value));
  // Can be asked only after the callback has returned. The change costs a warning, and the result
  // is still logged.
  if (record.address() && record.Changed()) {
    Warn("the " + label + " callback wrote into the host's event record (a plugin never writes it)");
  }
  Emit("  result     " + std::to_string(value), {{"type", "result"}, {"index", events_}, {"value", value}});
  // The log has shown every call; the record need not grow for the length of a session.
  ClearRecordedCalls();
  return kExitSuccess;
}

// The prompt: each line becomes a request (host/prompt.h); delivering and answering are the session's.
int Session::Interactive() {
  if (!options_.jsonLines) Line("interactive: type a group message, or /help");
  Prompt prompt(botAccount_);
  std::string line;
  for (;;) {
    if (!options_.jsonLines) {
      // The mark has no newline, so it needs its own flush to appear before the program waits for
      // input.
      std::fputs("> ", options_.out);
      std::fflush(options_.out);
    }
    line.clear();
    // An int, not a char, so that the end of input differs from the byte 0xFF.
    int c;
    while ((c = std::fgetc(options_.in)) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a newline is still handled; the next round then finds nothing and ends
    // the prompt.
    if (c == EOF && line.empty()) break;
    // Input with Windows line ends would otherwise keep a carriage return at the end of the
    // message.
    if (!line.empty() && line.back() == '\r') line.pop_back();

    PromptRequest request = prompt.Read(line);
    for (const std::string& warning : request.warnings) Warn(warning);
    for (const std::string& text : request.output) Line(text);
    switch (request.kind) {
      case PromptRequest::Kind::Quit:
        return kExitSuccess;
      case PromptRequest::Kind::Deliver: {
        int code = Deliver(request.event, "prompt");
        // A refused callback ends the prompt, and its code becomes the session's.
        if (code != kExitSuccess) return code;
        break;
      }
      case PromptRequest::Kind::SetAnswer: {
        // Wraps the typed answer in a small scenario, so that it goes through the same parser as a
        // file: name X with answer A becomes {"answers": {"X": A}}. The name is quoted by dump,
        // but the answer is inserted as typed and has to be JSON by itself.
        std::string text = "{\"answers\": {" + Json(request.apiName).dump() + ": " + request.answerJson + "}}";
        Scenario parsed;
        std::string error;
        if (!ParseScenario(text, "prompt", &parsed, &error) || ApplyAnswers(parsed.answers, 0) != kExitSuccess) {
          Line("  " + error);
        } else {
          Line("  answer set for " + request.apiName);
        }
        break;
      }
      case PromptRequest::Kind::Nothing:
        break;
    }
  }
  return kExitSuccess;
}

// Warns, once per function, of a call the plugin did not ask permission for. Calls made while 初始化 runs wait for
// the permission list of its reply.
void Session::CheckPermission(const RecordedCall& call) {
  std::optional<std::string> unasked;
  {
    // Held while the flag, the list and the set are used, and released before Warn, so the output
    // mutex is not taken inside this one.
    std::lock_guard lock(permissionMutex_);
    if (!infoKnown_) {
      // The bound is checked first, because call.function indexes kHostFunctions. Calls to
      // functions that need no asking are not kept.
      if (call.function < kHostFunctionCount && kHostFunctions[call.function].permission == Permission::Asked) {
        earlyCalls_.push_back(call);
      }
      return;
    }
    unasked = UnaskedCall(call, info_);
    // The insert fails for a name that is already in the set, which limits the warning to one for
    // each function. Names enter the set only when there is something to warn about.
    if (!unasked || !warnedApis_.insert(call.apiName).second) return;
  }
  Warn("the plugin " + *unasked);
}

// Does nothing when no library is loaded, so a second call is harmless. The shut-down code can
// still make host calls, which OnCall sees as long as the observer is set.
void Session::Unload() {
  if (library_ == nullptr) return;
  SetFaultContext("unloading the plugin (its shut-down code)");
  platform::CloseLibrary(library_);
  ClearFaultContext();
  library_ = nullptr;
}

// The order matters: fault handlers, key, observer and answers must be in place before LoadPlugin,
// since the plugin's code starts running there.
int Session::Run() {
  InstallFaultHandlers(options_.jsonLines, options_.out);
  ResetStandIns();
  key_ = RandomPluginKey();
  // The same key is handed to 初始化 in Register, so the host knows which key to expect in the
  // plugin's calls.
  SetExpectedKey(key_);
  // The observer holds a pointer to this session and is removed again at the end of the run,
  // before the session goes away.
  SetCallObserver([this](const RecordedCall& call) { OnCall(call); });

  if (options_.scenario) botAccount_ = options_.scenario->host.botAccount;
  // Absolute folders: the plugin may resolve relative paths against another directory than the host's.
  std::string outFolder = AbsolutePath(options_.outDirectory);
  // The scenario's data folder comes first; without one it is "data" inside the output folder.
  std::string dataFolder = AbsolutePath(options_.scenario && options_.scenario->host.dataDirectory
                                        ? *options_.scenario->host.dataDirectory
                                        : JoinPath(options_.outDirectory, "data"));
  uploadsFolder_ = JoinPath(outFolder, "uploads");
  for (const std::string& folder : {outFolder, uploadsFolder_, dataFolder}) {
    if (!MakeDirectories(folder)) return Refuse("cannot create the folder " + folder, kExitBadInput);
  }
  SetPluginDataDirectory(Utf8ToCp936(WithSeparator(dataFolder)));
  std::string fileName = options_.scenario && options_.scenario->host.pluginFileName
                             ? *options_.scenario->host.pluginFileName
                             : BaseName(options_.pluginPath);
  // These two answers are set before the scenario's own, so a scenario can still give different
  // ones.
  SetAnswer("取插件文件名", Answer{Utf8ToCp936(fileName), {}, {}, {}});
  SetAnswer("取框架QQ", Answer{std::to_string(botAccount_), {}, {}, {}});  // the one account this host runs
  if (options_.scenario) {
    int code = ApplyAnswers(options_.scenario->answers, 0);
    if (code != kExitSuccess) return code;
  }

  int code = LoadPlugin();
  if (code == kExitSuccess) code = Register();
  // The plugin ended properly by answering empty, so it is unloaded and the run succeeds without
  // delivering anything.
  if (code == -1) {
    Unload();
    SetCallObserver(nullptr);
    return kExitSuccess;
  }
  if (code != kExitSuccess) {
    SetCallObserver(nullptr);
    return code;
  }
  ShowInfo();
  if (initialiseAsked_ == false && registrationQuestionDescribed_) {
    Warn("初始化 never asked \"框架正在初始化\" whether the host is still starting up: a plugin asks, and answers "
         "empty while it is");
  }
  std::vector<RecordedCall> early;
  {
    std::lock_guard lock(permissionMutex_);
    // The flag and the swap share one lock: a call from another thread is either put aside before
    // the swap or judged after it, and none is left behind in earlyCalls_.
    infoKnown_ = true;
    early.swap(earlyCalls_);
  }
  // Runs after the lock is released, because CheckPermission takes the same mutex and would
  // deadlock.
  for (const RecordedCall& call : early) CheckPermission(call);
  if (!scriptedPermission_) {
    // Unless scripted, the host grants what the plugin asked for with "state" "1".
    SetAnswerFunction("api是否有权限", [this](const RecordedCall& call) -> std::optional<Answer> {
      Answer answer;
      // A call without arguments names no function and gets 0, as does one for a function the
      // plugin was not granted.
      answer.integer = !call.arguments.empty() && Grants(info_, Cp936ToUtf8(call.arguments[0].bytes)) ? 1 : 0;
      return answer;
    });
  }

  if (options_.scenario) {
    for (const ScenarioStep& step : options_.scenario->steps) {
      std::string where = options_.scenario->file + ":" + std::to_string(step.line);
      // A step either delivers an event or changes answers. The first that does not succeed ends
      // the scenario and also keeps the prompt from starting.
      code = step.event ? Deliver(*step.event, where) : ApplyAnswers(step.answers, step.line);
      if (code != kExitSuccess) break;
    }
  } else if (options_.interactive) {
    Emit("event -    enable is delivered first, as a host does after loading a plugin",
         {{"type", "note"}, {"message", "enable delivered first"}});
    // An event with nothing set is the enable event. This happens only without a scenario, since a
    // scenario lists its own events.
    ScenarioEvent enable;
    code = Deliver(enable, "");
  }
  if (code == kExitSuccess && options_.interactive) code = Interactive();
  if (code == kExitSuccess) {
    Emit("unload", {{"type", "unload"}});
    // Unloading comes before the summary, so that calls made by the shut-down code are in the
    // totals.
    Unload();
    Emit("done       " + std::to_string(events_) + " events, " + std::to_string(calls_.load()) +
             " host calls, " + std::to_string(uploads_) + (uploads_ == 1 ? " upload" : " uploads") + " saved" +
             (uploads_ ? " in " + uploadsFolder_ : std::string()),
         {{"type", "done"}, {"events", events_}, {"calls", calls_.load()}, {"uploads", uploads_}});
  }
  // Cleared after Unload, so the calls made during shut-down were still logged.
  SetCallObserver(nullptr);
  return code;
}

}  // namespace

std::FILE* OpenFileForWriting(const std::string& utf8Path) { return system::OpenFileForWriting(utf8Path); }

int RunSession(const SessionOptions& options) {
  Session session(options);
  int code = session.Run();
  InstallFaultHandlers(false, nullptr);  // the log may be closed after this; crash reports go to stdout again
  return code;
}

}  // namespace xt::host
