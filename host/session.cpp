#include "host/session.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <vector>

#include "contract/host_contract.h"
#include "host/display.h"
#include "host/guarded_call.h"
#include "host/plugin_info.h"
#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kSeparator = platform::kPathSeparator;

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  bool ends = folder.back() == '/' || folder.back() == '\\';
  return ends ? folder + name : folder + kSeparator + name;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += kSeparator;
  return folder;
}

// Creates a folder and its missing parents (UTF-8 path). False when it cannot be made.
bool MakeDirectories(const std::string& utf8) {
  std::string path = Utf8ToCp936(utf8);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (path.empty() || platform::DirectoryExists(path)) return true;
  for (std::size_t k = 1; k < path.size(); ++k) {
    if (path[k] != '/' && path[k] != '\\') continue;
    std::string prefix = path.substr(0, k);
    if (prefix.back() == ':' || platform::DirectoryExists(prefix)) continue;
    if (!platform::CreateDirectoryAt(prefix)) return false;
  }
  return platform::CreateDirectoryAt(path);
}

std::string Absolute(const std::string& utf8) {
  bool absolute = !utf8.empty() && (utf8[0] == '/' || utf8[0] == '\\' || (utf8.size() > 1 && utf8[1] == ':'));
  if (absolute) return utf8;
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return utf8;
  std::u8string base = current.u8string();
  return JoinPath(std::string(base.begin(), base.end()), utf8);
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomKey() {
  std::random_device device;
  std::string key;
  const char digits[] = "0123456789abcdef";
  for (int k = 0; k < 32; ++k) key += digits[device() % 16];
  return key;
}

// What a file that is not loadable looks like, for the refusal message.
std::string DescribeFileFormat(std::string_view head) {
  bool elf = head.substr(0, 4) == "\x7f" "ELF";
  bool pe = head.substr(0, 2) == "MZ";
#if defined(_WIN32)
  if (elf) return "a Linux library: load it with the Linux build of xingtang-host";
  if (!pe) return "not a Windows DLL";
  if (head.size() >= 0x40) {
    uint32_t offset = 0;
    std::memcpy(&offset, head.data() + 0x3C, 4);
    if (offset + 6 <= head.size() && head.substr(offset, 4) == std::string_view("PE\0\0", 4)) {
      uint16_t machine = 0;
      std::memcpy(&machine, head.data() + offset + 4, 2);
      if (machine == 0x8664) return "a 64-bit DLL: the host loads 32-bit (i686) plugins";
      if (machine != 0x14C) return "a DLL for another processor";
    }
  }
  return "";
#else
  if (pe) return "a Windows DLL: load it with xingtang-host.exe (under Wine on Linux)";
  if (!elf) return "not an ELF shared library";
  if (head.size() > 4 && head[4] == 1) return "a 32-bit ELF library: this host is 64-bit";
  return "";
#endif
}

// A library whose headers or sections reach past the end of the file (a copy cut short) is refused before it is
// loaded: the Linux loader maps such a file and faults when it touches the missing part, and Wine loads it and runs
// whatever code the copy happens to hold. Empty when every part the headers name lies inside the file, or when the
// file is no 64-bit ELF and no PE image (DescribeFileFormat judges those).
std::string DescribeTruncation(std::string_view file) {
  auto read = [&file](uint64_t at, unsigned width, uint64_t* value) {
    *value = 0;
    if (at > file.size() || width > file.size() - at) return false;
    for (unsigned k = 0; k < width; ++k) *value |= uint64_t{static_cast<unsigned char>(file[at + k])} << (8 * k);
    return true;
  };
  uint64_t size = file.size();
  uint64_t reach = 0;  // the furthest byte the headers name
  auto extent = [&reach](uint64_t offset, uint64_t count, uint64_t each) {
    uint64_t end = offset + count * each;
    if (end < offset) end = UINT64_MAX;
    reach = std::max(reach, end);
  };
  if (file.substr(0, 4) == "\x7f" "ELF" && file.size() > 5 && file[4] == 2 && file[5] == 1) {
    uint64_t phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    if (!read(0x20, 8, &phoff) || !read(0x28, 8, &shoff) || !read(0x36, 2, &phentsize) || !read(0x38, 2, &phnum) ||
        !read(0x3A, 2, &shentsize) || !read(0x3C, 2, &shnum)) {
      return "cut short inside its ELF header";
    }
    extent(phoff, phnum, phentsize);
    extent(shoff, shnum, shentsize);
    for (uint64_t k = 0; k < phnum && reach <= size; ++k) {
      uint64_t type = 0, offset = 0, length = 0;
      read(phoff + k * phentsize, 4, &type);
      read(phoff + k * phentsize + 8, 8, &offset);
      read(phoff + k * phentsize + 32, 8, &length);
      if (type == 1) extent(offset, 1, length);  // PT_LOAD: the bytes the loader maps
    }
  } else if (file.substr(0, 2) == "MZ") {
    uint64_t pe = 0, signature = 0, sections = 0, optionalSize = 0;
    if (!read(0x3C, 4, &pe) || !read(pe, 4, &signature)) return "cut short inside its PE header";
    if (signature != 0x4550) return "";  // "PE\0\0": without it the file is no image the loader takes anyway
    if (!read(pe + 6, 2, &sections) || !read(pe + 20, 2, &optionalSize)) return "cut short inside its PE header";
    uint64_t table = pe + 24 + optionalSize;
    extent(table, sections, 40);
    for (uint64_t k = 0; k < sections && reach <= size; ++k) {
      uint64_t rawSize = 0, rawOffset = 0;
      read(table + k * 40 + 16, 4, &rawSize);
      read(table + k * 40 + 20, 4, &rawOffset);
      if (rawSize != 0) extent(rawOffset, 1, rawSize);
    }
  }
  if (reach <= size) return "";
  return "cut short: the file has " + std::to_string(size) + " bytes, but its headers name parts up to byte " +
         (reach == UINT64_MAX ? std::string("2^64") : std::to_string(reach)) + " (an incomplete copy?)";
}

// An event record in host memory, with the texts and blocks its pointers refer to.
class HostRecord {
 public:
  explicit HostRecord(const ScenarioEvent& event) {
    switch (event.kind) {
      case EventKind::GroupMessage: BuildGroup(event.group); break;
      case EventKind::PrivateMessage: BuildPrivate(event.privateMessage); break;
      case EventKind::FrameworkEvent: BuildFramework(event.framework); break;
      default: break;
    }
    snapshot_ = Snapshot();
  }
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  const void* address() const { return record_.empty() ? nullptr : record_.data(); }
  // True when the record or anything it points to changed since it was built.
  bool Changed() const { return Snapshot() != snapshot_; }

 private:
  const char* Keep(const TextField& text) {
    if (!text) return nullptr;
    texts_.push_back(std::make_unique<std::string>(*text));
    return texts_.back()->c_str();
  }
  const XtBytesBlock* KeepBytes(const std::optional<std::string>& bytes) {
    if (!bytes) return nullptr;
    auto block = std::make_unique<std::vector<unsigned char>>(sizeof(XtBytesBlock) + bytes->size());
    XtBytesBlock header{1, static_cast<int32_t>(bytes->size())};
    std::memcpy(block->data(), &header, sizeof header);
    if (!bytes->empty()) std::memcpy(block->data() + sizeof header, bytes->data(), bytes->size());
    blocks_.push_back(std::move(block));
    return reinterpret_cast<const XtBytesBlock*>(blocks_.back()->data());
  }
  template <typename Record>
  Record* Allocate() {
    record_.assign(sizeof(Record), 0);
    return reinterpret_cast<Record*>(record_.data());
  }

  void BuildGroup(const GroupMessageFields& f) {
    auto* r = Allocate<XtGroupMessageEvent>();
    r->senderAccount = f.senderAccount;
    r->botAccount = f.botAccount;
    std::memcpy(r->plain16, f.plain16, sizeof r->plain16);
    r->groupNumber = f.groupNumber;
    r->text32 = Keep(f.text32);
    r->text36 = Keep(f.text36);
    std::memcpy(r->plain40, f.plain40, sizeof r->plain40);
    r->text72 = Keep(f.text72);
    r->messageContent = Keep(f.messageContent);
    r->text80 = Keep(f.text80);
    std::memcpy(r->plain84, f.plain84, sizeof r->plain84);
    r->text96 = Keep(f.text96);
    r->bytes100 = KeepBytes(f.bytes100);
    r->text104 = Keep(f.text104);
    r->compareAccount = f.compareAccount;
    std::memcpy(r->plain116, f.plain116, sizeof r->plain116);
  }

  void BuildPrivate(const PrivateMessageFields& f) {
    auto* r = Allocate<XtPrivateMessageEvent>();
    r->firstAccount = f.firstAccount;
    r->secondAccount = f.secondAccount;
    std::memcpy(r->plain16, f.plain16, sizeof r->plain16);
    r->text68 = Keep(f.text68);
    std::memcpy(r->plain72, f.plain72, sizeof r->plain72);
    r->typeCode = f.typeCode;
    std::memcpy(r->plain80, f.plain80, sizeof r->plain80);
    r->subtypeCode = f.subtypeCode;
    std::memcpy(r->plain88, f.plain88, sizeof r->plain88);
    r->bytes92 = KeepBytes(f.bytes92);
    std::memcpy(r->plain96, f.plain96, sizeof r->plain96);
    std::memcpy(r->plain100, f.plain100, sizeof r->plain100);
    r->text104 = Keep(f.text104);
    r->text108 = Keep(f.text108);
    r->bytes112 = KeepBytes(f.bytes112);
    r->text116 = Keep(f.text116);
    std::memcpy(r->plain120, f.plain120, sizeof r->plain120);
    std::memcpy(r->plain124, f.plain124, sizeof r->plain124);
  }

  void BuildFramework(const FrameworkEventFields& f) {
    auto* r = Allocate<XtFrameworkEvent>();
    std::memcpy(r->plain0, f.plain0, sizeof r->plain0);
    r->text44 = Keep(f.text44);
    r->text48 = Keep(f.text48);
    r->text52 = Keep(f.text52);
    r->text56 = Keep(f.text56);
    r->eventType = f.eventType;
    std::memcpy(r->plain64, f.plain64, sizeof r->plain64);
  }

  std::string Snapshot() const {
    std::string all(record_.begin(), record_.end());
    for (const auto& text : texts_) all += std::string(text->c_str(), text->size() + 1);
    for (const auto& block : blocks_) all.append(block->begin(), block->end());
    return all;
  }

  std::vector<unsigned char> record_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<std::vector<unsigned char>>> blocks_;
  std::string snapshot_;
};

class Session {
 public:
  explicit Session(const SessionOptions& options) : options_(options) {}

  int Run();

 private:
  // ------------------------------------------------------------------------------------------------ output
  void Line(const std::string& text) {
    std::lock_guard lock(outputMutex_);
    std::fputs(text.c_str(), options_.out);
    std::fputc('\n', options_.out);
    std::fflush(options_.out);
  }
  void Emit(const std::string& text, const Json& json) {
    if (options_.jsonLines) {
      Line(json.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else {
      Line(text);
    }
  }
  int Refuse(const std::string& message, int code = kExitPluginRefused) {
    // The log gets the refusal too, unless it is standard output in text form (where it would only repeat).
    if (options_.jsonLines) {
      Line(Json({{"type", "error"}, {"message", message}}).dump(-1, ' ', false, Json::error_handler_t::replace));
    } else if (options_.out != stdout) {
      Line("error      " + message);
    }
    std::fprintf(options_.err, "xingtang-host: %s\n", message.c_str());
    std::fflush(options_.err);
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
  void Unload();

  const SessionOptions& options_;
  std::mutex outputMutex_;
  platform::LoadedLibrary* library_ = nullptr;
  XtInitialiseFunction initialise_ = nullptr;
  std::string key_;
  std::string uploadsFolder_;  // UTF-8
  PluginInfo info_;
  bool scriptedPermission_ = false;
  int events_ = 0;
  int uploads_ = 0;
  std::atomic<uint64_t> calls_{0};
  int64_t botAccount_ = 10000;
};

void Session::OnCall(const RecordedCall& call) {
  ++calls_;
  Line(options_.jsonLines ? CallAsJsonLine(call) : "  call " + std::to_string(call.sequence) + "  " + DescribeCall(call));
  for (const RecordedArgument& arg : call.arguments) {
    if (arg.shape.kind != ArgKind::Bytes || !(arg.shape.flags & kMedia) || arg.bytes.empty()) continue;
    std::string role = arg.shape.role ? arg.shape.role : "media";
    char number[16];
    std::snprintf(number, sizeof number, "%04llu", static_cast<unsigned long long>(call.sequence));
    std::string path = JoinPath(uploadsFolder_, std::string(number) + "-" + role + std::string(MediaExtension(arg.bytes)));
    std::string type(SniffMediaType(arg.bytes));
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
  std::string native = Utf8ToCp936(path);
  if (path.empty()) return Refuse("no plugin given", kExitBadInput);
  if (!platform::PathExists(native)) return Refuse("no plugin at " + path + ": the file does not exist");
  if (platform::DirectoryExists(native)) return Refuse(path + " is a folder, not a plugin library");
  Bytes content;
  if (!platform::ReadWholeFile(native, &content)) return Refuse("cannot read " + path);
  std::string format = DescribeFileFormat(content.view().substr(0, 4096));
  if (format.empty()) format = DescribeTruncation(content.view());
  if (!format.empty()) return Refuse(path + " is not a plugin this host can load: it is " + format);

  Emit("load       " + path, {{"type", "load"}, {"path", path}});
  SetFaultContext("loading the plugin library (its start-up code)");
  library_ = platform::OpenLibrary(native);
  ClearFaultContext();
  if (library_ == nullptr) {
    return Refuse("cannot load " + path + " as a library (a library it needs may be missing, or it is damaged)");
  }
  initialise_ = reinterpret_cast<XtInitialiseFunction>(platform::FindSymbol(library_, XT_EXPORT_NAME));
  if (initialise_ == nullptr) {
#if defined(_WIN32)
    if (platform::FindSymbol(library_, XT_EXPORT_NAME_UTF8) != nullptr) {
      return Refuse(path + " exports 初始化 spelled in UTF-8; a Windows host looks it up in code page 936 "
                           "(the bytes B3 F5 CA BC BB AF)");
    }
    if (platform::FindSymbol(library_, "_XtInitialise@8") || platform::FindSymbol(library_, "XtInitialise@8")) {
      return Refuse(path + " exports its entry under a decorated name, not as 初始化");
    }
#endif
    return Refuse(path + " does not export 初始化: it is not a plugin for this host");
  }
  return kExitSuccess;
}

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
  if (result.stackError != 0) {
    return Refuse("初始化 removed " + std::to_string(8 + result.stackError) +
                  " bytes of arguments from the stack instead of 8: it must be stdcall with two arguments");
  }
  const char* reply = reinterpret_cast<const char*>(result.value);
  if (reply == nullptr) {
    ClearFaultContext();
    return Refuse("初始化 returned a null pointer instead of its information text");
  }
  SetFaultContext("reading the reply of 初始化 (the pointer it returned)");
  std::string copy(reply);
  ClearFaultContext();
  Emit("reply      " + std::to_string(copy.size()) + " bytes", {{"type", "reply"}, {"bytes", copy.size()}});

  if (copy.empty()) {
    bool initialising = false;
    for (const RecordedCall& call : RecordedCallsTo("框架正在初始化")) initialising |= call.resultInteger != 0;
    if (initialising) {
      Emit("done       the plugin answered empty, as it must while the host says it is initialising; "
           "nothing is delivered",
           {{"type", "done"}, {"initialising", true}});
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
  for (const CallbackKey& slot : kCallbackKeys) {
    if (info_.callbacks[static_cast<std::size_t>(slot.callback)] == 0) continue;
    callbacks += (callbacks.empty() ? "" : ", ") + std::string(slot.label);
    callbackList.push_back(slot.label);
  }
  Json permissions = Json::array();
  for (const PermissionRequest& p : info_.permissions) {
    permissions.push_back({{"api", p.api}, {"state", p.state}, {"safe", p.safe}, {"desc", p.description}});
  }
  Emit("plugin     " + info_.name + " " + info_.version + " by " + info_.author + " (sdk " + info_.sdkVersion + ")",
       {{"type", "info"}, {"name", info_.name}, {"author", info_.author}, {"version", info_.version},
        {"description", info_.description}, {"sdk", info_.sdkVersion}, {"callbacks", callbackList},
        {"permissions", permissions}});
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

std::string Summary(const ScenarioEvent& event) {
  switch (event.kind) {
    case EventKind::GroupMessage:
      return " from " + std::to_string(event.group.senderAccount) + " to " + std::to_string(event.group.botAccount) +
             " in group " + std::to_string(event.group.groupNumber) + ": " +
             (event.group.messageContent ? QuoteText(*event.group.messageContent) : std::string("null"));
    case EventKind::PrivateMessage:
      return " " + std::to_string(event.privateMessage.firstAccount) + " / " +
             std::to_string(event.privateMessage.secondAccount) + ", type " +
             std::to_string(event.privateMessage.typeCode) + ", subtype " +
             std::to_string(event.privateMessage.subtypeCode);
    case EventKind::FrameworkEvent:
      return " type " + std::to_string(event.framework.eventType);
    default:
      return "";
  }
}

int Session::Deliver(const ScenarioEvent& event, const std::string& where) {
  ++events_;
  Callback callback = Callback::Enable;
  switch (event.kind) {
    case EventKind::Enable: callback = Callback::Enable; break;
    case EventKind::Settings: callback = Callback::Settings; break;
    case EventKind::Disable: callback = Callback::Disable; break;
    case EventKind::GroupMessage: callback = Callback::GroupMessage; break;
    case EventKind::PrivateMessage: callback = Callback::PrivateMessage; break;
    case EventKind::FrameworkEvent: callback = Callback::FrameworkEvent; break;
  }
  const CallbackKey& slot = kCallbackKeys[static_cast<std::size_t>(callback)];
  std::string name(EventName(event.kind));
  Json json = {{"type", "event"}, {"index", events_}, {"event", name}};
  if (!where.empty()) json["at"] = where;
  std::string head = "event " + std::to_string(events_);
  head.resize(std::max<std::size_t>(head.size() + 1, 11), ' ');
  Emit(head + name + Summary(event) + (where.empty() ? "" : "  (" + where + ")"), json);

  uintptr_t address = info_.callbacks[static_cast<std::size_t>(callback)];
  if (address == 0) {
    Emit("  skipped    the plugin registered no " + std::string(slot.label) + " callback",
         {{"type", "skipped"}, {"index", events_}, {"reason", "no callback"}});
    return kExitSuccess;
  }
  HostRecord record(event);
  SetFaultContext("the " + std::string(slot.label) + " callback (event " + std::to_string(events_) +
                  (where.empty() ? "" : ", " + where) + ")");
  CheckedResult result = record.address() ? CallRecordCallback(address, record.address()) : CallPlainCallback(address);
  ClearFaultContext();
  if (result.stackError != 0) {
    int expected = record.address() ? 4 : 0;
    return Refuse("the " + std::string(slot.label) + " callback removed " + std::to_string(expected + result.stackError) +
                  " bytes of arguments from the stack instead of " + std::to_string(expected) + ": it must be stdcall with " +
                  (record.address() ? "one pointer argument" : "no arguments"));
  }
  auto value = static_cast<int32_t>(static_cast<uint32_t>(result.value));
  if (record.address() && record.Changed()) {
    Warn("the " + std::string(slot.label) + " callback wrote into the host's event record (a plugin never writes it)");
  }
  Emit("  result     " + std::to_string(value), {{"type", "result"}, {"index", events_}, {"value", value}});
  // The log has shown every call; the record need not grow for the length of a session.
  ClearRecordedCalls();
  return kExitSuccess;
}

// The prompt: a plain line is a group message; commands start with "/".
int Session::Interactive() {
  int64_t sender = 20001;
  int64_t group = 30001;
  if (!options_.jsonLines) {
    Line("interactive: type a group message, or /help");
  }
  std::string line;
  for (;;) {
    if (!options_.jsonLines) {
      std::fputs("> ", options_.out);
      std::fflush(options_.out);
    }
    line.clear();
    int c;
    while ((c = std::fgetc(options_.in)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;

    auto word = [&](std::size_t index) {
      std::size_t at = 0;
      for (std::size_t k = 0; k <= index; ++k) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) return std::string();
        std::size_t end = line.find(' ', at);
        if (k == index) return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
        if (at == std::string::npos) return std::string();
      }
      return std::string();
    };
    auto rest = [&](std::size_t index) {
      std::size_t at = 0;
      for (std::size_t k = 0; k < index && at != std::string::npos; ++k) {
        at = line.find_first_not_of(' ', at);
        if (at != std::string::npos) at = line.find(' ', at);
      }
      if (at == std::string::npos) return std::string();
      at = line.find_first_not_of(' ', at);
      return at == std::string::npos ? std::string() : line.substr(at);
    };
    auto number = [&](const std::string& text, int64_t* out) {
      if (text.empty()) return false;
      char* end = nullptr;
      long long value = std::strtoll(text.c_str(), &end, 10);
      if (*end != '\0') return false;
      *out = value;
      return true;
    };

    if (line[0] != '/') {
      bool lossless = true;
      std::string text = Utf8ToCp936(line, &lossless);
      if (!lossless) Warn("a character of the message has no code page 936 form and became \"?\"");
      int code = Deliver(MakeGroupMessage(sender, botAccount_, group, text), "prompt");
      if (code != kExitSuccess) return code;
      continue;
    }
    std::string command = word(0);
    int64_t value = 0;
    ScenarioEvent event;
    if (command == "/quit" || command == "/exit") break;
    if (command == "/help") {
      Line("  <text>               a group message from the current sender in the current group");
      Line("  /from <account>      the sender of the next messages (now " + std::to_string(sender) + ")");
      Line("  /group <number>      the group of the next messages (now " + std::to_string(group) + ")");
      Line("  /private <type> [<subtype>]  a private message from the sender to the bot");
      Line("  /event <type>        a framework event");
      Line("  /enable, /settings, /disable");
      Line("  /answer <API name> <answer as JSON>   e.g. /answer 上传群图片 {\"result\": \"[pic,hash=1]\"}");
      Line("  /quit");
      continue;
    }
    if (command == "/from" && number(word(1), &value)) {
      sender = value;
      continue;
    }
    if (command == "/group" && number(word(1), &value)) {
      group = value;
      continue;
    }
    if (command == "/enable" || command == "/settings" || command == "/disable") {
      event.kind = command == "/enable" ? EventKind::Enable : command == "/settings" ? EventKind::Settings : EventKind::Disable;
    } else if (command == "/private" && number(word(1), &value)) {
      event.kind = EventKind::PrivateMessage;
      event.privateMessage.firstAccount = sender;
      event.privateMessage.secondAccount = botAccount_;
      event.privateMessage.typeCode = static_cast<int32_t>(value);
      if (number(word(2), &value)) event.privateMessage.subtypeCode = static_cast<int32_t>(value);
    } else if (command == "/event" && number(word(1), &value)) {
      event.kind = EventKind::FrameworkEvent;
      event.framework.eventType = static_cast<int32_t>(value);
    } else if (command == "/answer" && !word(1).empty() && !rest(2).empty()) {
      std::string text = "{\"answers\": {" + Json(word(1)).dump() + ": " + rest(2) + "}}";
      Scenario parsed;
      std::string error;
      if (!ParseScenario(text, "prompt", &parsed, &error) || ApplyAnswers(parsed.answers, 0) != kExitSuccess) {
        Line("  " + error);
      } else {
        Line("  answer set for " + word(1));
      }
      continue;
    } else {
      Line("  not understood; /help lists the commands");
      continue;
    }
    int code = Deliver(event, "prompt");
    if (code != kExitSuccess) return code;
  }
  return kExitSuccess;
}

void Session::Unload() {
  if (library_ == nullptr) return;
  SetFaultContext("unloading the plugin (its shut-down code)");
  platform::CloseLibrary(library_);
  ClearFaultContext();
  library_ = nullptr;
}

int Session::Run() {
  InstallFaultHandlers(options_.jsonLines, options_.out);
  ResetStandIns();
  key_ = RandomKey();
  SetExpectedKey(key_);
  SetCallObserver([this](const RecordedCall& call) { OnCall(call); });

  if (options_.scenario) botAccount_ = options_.scenario->host.botAccount;
  // Absolute folders: the plugin may resolve relative paths against another directory than the host's.
  std::string outFolder = Absolute(options_.outDirectory);
  std::string dataFolder = Absolute(options_.scenario && options_.scenario->host.dataDirectory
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
  SetAnswer("取插件文件名", Answer{Utf8ToCp936(fileName), {}, {}, {}});
  SetAnswer("取框架QQ", Answer{std::to_string(botAccount_), {}, {}, {}});  // the one account this host runs
  if (options_.scenario) {
    int code = ApplyAnswers(options_.scenario->answers, 0);
    if (code != kExitSuccess) return code;
  }

  int code = LoadPlugin();
  if (code == kExitSuccess) code = Register();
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
  if (!scriptedPermission_) {
    // Unless scripted, the host grants what the plugin asked for with "state" "1".
    SetAnswerFunction("api是否有权限", [this](const RecordedCall& call) -> std::optional<Answer> {
      Answer answer;
      answer.integer = !call.arguments.empty() && Grants(info_, Cp936ToUtf8(call.arguments[0].bytes)) ? 1 : 0;
      return answer;
    });
  }

  if (options_.scenario) {
    for (const ScenarioStep& step : options_.scenario->steps) {
      std::string where = options_.scenario->file + ":" + std::to_string(step.line);
      code = step.event ? Deliver(*step.event, where) : ApplyAnswers(step.answers, step.line);
      if (code != kExitSuccess) break;
    }
  } else if (options_.interactive) {
    Emit("event -    enable is delivered first, as a host does after loading a plugin",
         {{"type", "note"}, {"message", "enable delivered first"}});
    ScenarioEvent enable;
    code = Deliver(enable, "");
  }
  if (code == kExitSuccess && options_.interactive) code = Interactive();
  if (code == kExitSuccess) {
    Emit("unload", {{"type", "unload"}});
    Unload();
    Emit("done       " + std::to_string(events_) + " events, " + std::to_string(calls_.load()) +
             " host calls, " + std::to_string(uploads_) + (uploads_ == 1 ? " upload" : " uploads") + " saved" +
             (uploads_ ? " in " + uploadsFolder_ : std::string()),
         {{"type", "done"}, {"events", events_}, {"calls", calls_.load()}, {"uploads", uploads_}});
  }
  SetCallObserver(nullptr);
  return code;
}

}  // namespace

std::FILE* OpenFileForWriting(const std::string& utf8Path) {
#if defined(_WIN32)
  std::u16string wide = Utf8ToUtf16(utf8Path);
  return _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"wb");
#else
  return std::fopen(utf8Path.c_str(), "wb");
#endif
}

int RunSession(const SessionOptions& options) {
  Session session(options);
  int code = session.Run();
  InstallFaultHandlers(false, nullptr);  // the log may be closed after this; crash reports go to stdout again
  return code;
}

}  // namespace xt::host
