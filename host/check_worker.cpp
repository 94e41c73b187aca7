// The worker of `xingtang-host check`: it drives the plugin through the check's steps and writes what it finds to
// its report (host/check_report.h). A fault in the plugin ends this process; the supervisor (host/check.cpp) reads
// the report and starts another worker that goes on after the step that failed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contract/host_contract.h"
#include "host/call_review.h"
#include "host/check.h"
#include "host/check_events.h"
#include "host/check_report.h"
#include "host/folders.h"
#include "host/guarded_call.h"
#include "host/host_record.h"
#include "host/plugin_info.h"
#include "host/plugin_loader.h"
#include "host/session.h"
#include "host/stand_in_host.h"
#include "host/system/host_system.h"
#include "host/text_convert.h"
#include "platform/dynamic_library.h"

namespace xt::host {

namespace {

// The exit code of a worker whose plugin did not return from a step in time.
constexpr int kExitWorkerHang = 7;
// Rounds of the concurrent delivery: each of the 8 threads delivers every event of the check this many times.
constexpr std::size_t kConcurrentRounds = 16;

std::string Hex(uintptr_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + text;
}

// Ends the worker when a step takes longer than allowed: the report says which step, and the supervisor goes on.
class Watchdog {
 public:
  Watchdog(ReportWriter& report, int seconds) : report_(report), seconds_(seconds), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Start(std::size_t step) {
    std::lock_guard lock(mutex_);
    step_ = step;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
    running_ = true;
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      if (running_ && std::chrono::steady_clock::now() > deadline_) {
        report_.Hang(step_, seconds_);
        std::_Exit(kExitWorkerHang);
      }
    }
  }

  ReportWriter& report_;
  int seconds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool running_ = false;
  std::size_t step_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;  // last: it starts once everything it reads is made
};

class Worker {
 public:
  Worker(const CheckOptions& options, ReportWriter& report, std::size_t resumeAt)
      : options_(options), report_(report), resumeAt_(resumeAt), watchdog_(report, options.stepSeconds) {}

  int Run();

 private:
  struct Step {
    std::string name;
    std::size_t threads = 1;               // the concurrent delivery runs its body on 8 threads at once
    std::function<void(std::size_t)> body;  // called with the thread's index
  };

  std::vector<Step> Steps();
  void Add(Severity severity, std::string what, const std::string& where) {
    report_.Add(step_, {severity, std::move(what), where});
  }
  std::string Where() {
    std::lock_guard lock(whereMutex_);
    return where_;
  }
  void OnCall(const RecordedCall& call);

  void Load();
  void Register();
  void CheckCallbackAddresses();
  // Delivers one event to its callback (if the plugin registered one) and checks the convention and the record.
  void Deliver(const ScenarioEvent& event, const std::string& where);
  // Every event of the check, for the concurrent delivery.
  std::vector<ScenarioEvent> AllEvents() const;

  const CheckOptions& options_;
  ReportWriter& report_;
  std::size_t resumeAt_;
  Watchdog watchdog_;
  std::atomic<std::size_t> step_{0};
  std::mutex whereMutex_;
  std::string where_;
  int64_t botAccount_ = 10001;

  platform::LoadedLibrary* library_ = nullptr;
  XtInitialiseFunction initialise_ = nullptr;
  std::string unloadable_;
  // The reply as read; the callbacks that may be called (those outside the plugin's code are left out).
  std::mutex infoMutex_;
  PluginInfo info_;
  bool infoKnown_ = false;
  std::vector<RecordedCall> earlyCalls_;
  std::atomic<bool> askedInitialising_{false};
  std::array<uintptr_t, kEventKindCount> callbacks_{};
  std::atomic<uint64_t> callbackCount_{0};
  std::atomic<uint64_t> callCount_{0};
};

void Worker::OnCall(const RecordedCall& call) {
  // The check reads each call once, here; the stand-ins need not keep them.
  ClearRecordedCalls();
  ++callCount_;
  if (call.apiName == "框架正在初始化") askedInitialising_ = true;
  std::string where = Where();
  std::vector<Finding> findings;
  {
    std::lock_guard lock(infoMutex_);
    if (!infoKnown_) {
      earlyCalls_.push_back(call);
      return;
    }
    findings = ReviewCall(call, info_);
  }
  for (Finding& finding : findings) Add(finding.severity, std::move(finding.what), where);
}

void Worker::Load() {
  if (std::string why = CheckPluginFile(options_.pluginPath); !why.empty()) {
    unloadable_ = why;
    return;
  }
  LoadedPlugin plugin = LoadPluginLibrary(options_.pluginPath);
  library_ = plugin.library;
  initialise_ = plugin.initialise;
  if (initialise_ == nullptr) unloadable_ = plugin.error;
}

void Worker::Register() {
  const std::string where = "初始化";
  std::string description = ApiDescription();
  std::string key = RandomPluginKey();
  SetExpectedKey(Utf8ToCp936(key));
  CheckedResult result = CallInitialise(initialise_, description.c_str(), key.c_str());
  if (result.stackError != 0) {
    Add(Severity::Error,
        "初始化 removed " + std::to_string(8 + result.stackError) +
            " bytes of arguments from the stack instead of 8: it must be stdcall with two arguments",
        where);
  }
  if (result.clobbered != 0) {
    Add(Severity::Error,
        "初始化 did not preserve " + ClobberedRegisters(result.clobbered) +
            ", which the calling convention has a callee keep",
        where);
  }
  if (!askedInitialising_) {
    Add(Severity::Warning,
        "初始化 never asked \"框架正在初始化\" whether the host is still starting up: a plugin asks, and answers "
        "empty while it is",
        where);
  }
  const char* reply = reinterpret_cast<const char*>(result.value);
  InfoReview review;
  if (reply == nullptr) {
    Add(Severity::Error, "初始化 returned a null pointer instead of its information text", where);
  } else {
    SetFaultContext("reading the reply of 初始化 (the pointer it returned)");
    review = ReviewPluginInfo(reply);
    SetFaultContext(where);
  }
  for (const Finding& finding : review.findings) Add(finding.severity, finding.what, finding.where);

  std::vector<RecordedCall> early;
  {
    std::lock_guard lock(infoMutex_);
    if (review.info) info_ = *review.info;
    infoKnown_ = true;
    early.swap(earlyCalls_);
  }
  for (const RecordedCall& call : early) {
    for (Finding& finding : ReviewCall(call, info_)) Add(finding.severity, std::move(finding.what), where);
  }
  callbacks_ = info_.callbacks;
  CheckCallbackAddresses();
  SetAnswerFunction("api是否有权限", [this](const RecordedCall& call) -> std::optional<Answer> {
    Answer answer;
    std::lock_guard lock(infoMutex_);
    answer.integer = !call.arguments.empty() && Grants(info_, Cp936ToUtf8(call.arguments[0].bytes)) ? 1 : 0;
    return answer;
  });
}

// Each callback address must lie in the plugin's own code; one that does not is reported and never called.
void Worker::CheckCallbackAddresses() {
  for (const EventType& event : EventTypes()) {
    uintptr_t& address = callbacks_[static_cast<std::size_t>(event.kind)];
    if (address == 0) continue;
    system::CodeLocation location = system::LocateAddress(address, reinterpret_cast<const void*>(initialise_));
    std::string what = "callback \"" + std::string(event.key) + "\" = " + Hex(address);
    switch (location.place) {
      case system::CodePlace::ModuleCode:
        continue;
      case system::CodePlace::ModuleData:
        what += " lies in the plugin's data, not in its code";
        break;
      case system::CodePlace::OtherModule:
        what += " lies in another module (" + location.module + "), not in the plugin";
        break;
      case system::CodePlace::NoModule:
        what += " lies in no module at all: it is no function of the plugin's";
        break;
    }
    Add(Severity::Error, what + "; the check does not call it", "the information reply");
    address = 0;
  }
}

void Worker::Deliver(const ScenarioEvent& event, const std::string& where) {
  uintptr_t address = callbacks_[static_cast<std::size_t>(event.kind)];
  if (address == 0) return;
  const std::string label = EventLabel(event.kind);
  HostRecord record(event);
  ++callbackCount_;
  CheckedResult result = record.address() ? CallRecordCallback(address, record.address()) : CallPlainCallback(address);
  if (result.stackError != 0) {
    int expected = record.address() ? 4 : 0;
    Add(Severity::Error,
        "the " + label + " callback removed " + std::to_string(expected + result.stackError) +
            " bytes of arguments from the stack instead of " + std::to_string(expected) + ": it must be stdcall with " +
            (record.address() ? "one pointer argument" : "no arguments"),
        where);
  }
  if (result.clobbered != 0) {
    Add(Severity::Error,
        "the " + label + " callback did not preserve " + ClobberedRegisters(result.clobbered) +
            ", which the calling convention has a callee keep",
        where);
  }
  if (record.address() && record.Changed()) {
    Add(Severity::Error, "the " + label + " callback wrote into the host's event record (a plugin copies it and never "
                         "writes it)",
        where);
  }
}

std::vector<ScenarioEvent> Worker::AllEvents() const {
  std::vector<ScenarioEvent> events;
  for (const EventType& type : EventTypes()) {
    for (EventVariant& variant : EventVariants(type.kind, botAccount_)) events.push_back(std::move(variant.event));
  }
  for (const std::string& message : options_.messages) {
    events.push_back(GroupMessageVariant(Utf8ToCp936(message), botAccount_).event);
  }
  return events;
}

std::vector<Worker::Step> Worker::Steps() {
  std::vector<Step> steps;
  auto deliver = [this](EventKind kind, std::string where) {
    ScenarioEvent event = EventVariants(kind, botAccount_).front().event;
    return Step{where, 1, [this, event, where](std::size_t) { Deliver(event, where); }};
  };
  auto callback = [](EventKind kind) { return "the " + EventLabel(kind) + " callback"; };

  steps.push_back({"loading the plugin (its start-up code)", 1, [this](std::size_t) { Load(); }});
  steps.push_back({"初始化", 1, [this](std::size_t) { Register(); }});
  steps.push_back(deliver(EventKind::Enable, callback(EventKind::Enable)));
  // Every kind of event with every set of fields; enable and disable come in the cycle at the end.
  for (const EventType& type : EventTypes()) {
    if (type.kind == EventKind::Enable || type.kind == EventKind::Disable) continue;
    for (EventVariant& variant : EventVariants(type.kind, botAccount_)) {
      std::string where = callback(type.kind) + (variant.name.empty() ? "" : " (" + variant.name + ")");
      ScenarioEvent event = std::move(variant.event);
      steps.push_back({where, 1, [this, event, where](std::size_t) { Deliver(event, where); }});
    }
  }
  for (const std::string& message : options_.messages) {
    EventVariant variant = GroupMessageVariant(Utf8ToCp936(message), botAccount_);
    std::string where = callback(EventKind::GroupMessage) + " (" + variant.name + ")";
    steps.push_back({where, 1, [this, variant, where](std::size_t) { Deliver(variant.event, where); }});
  }
  // All of them again from 8 threads at once, each thread in its own order.
  auto events = std::make_shared<std::vector<ScenarioEvent>>(AllEvents());
  std::string concurrent = std::to_string(kConcurrentThreads) + " threads at once (every event, every set of fields)";
  steps.push_back({concurrent, kConcurrentThreads, [this, events, concurrent](std::size_t thread) {
                     for (std::size_t round = 0; round < kConcurrentRounds; ++round) {
                       std::size_t start = (thread * 5 + round * 3) % events->size();
                       for (std::size_t k = 0; k < events->size(); ++k) {
                         Deliver((*events)[(start + k) % events->size()], concurrent);
                       }
                     }
                   }});
  // Enable, disable, enable: a plugin must come back from a disable.
  steps.push_back(deliver(EventKind::Disable, callback(EventKind::Disable)));
  steps.push_back(deliver(EventKind::Enable, callback(EventKind::Enable) + " after a disable"));
  steps.push_back(deliver(EventKind::GroupMessage, callback(EventKind::GroupMessage) + " after enable, disable, enable"));
  steps.push_back(deliver(EventKind::Disable, callback(EventKind::Disable) + " before the plugin is unloaded"));
  steps.push_back({"unloading the plugin (its shut-down code)", 1, [this](std::size_t) {
                     platform::CloseLibrary(library_);
                     library_ = nullptr;
                   }});
  return steps;
}

int Worker::Run() {
  ResetStandIns();
  SetCallObserver([this](const RecordedCall& call) { OnCall(call); });
  // The supervisor made the folders (absolute paths); the plugin's data directory ends with a separator.
  SetPluginDataDirectory(Utf8ToCp936(WithSeparator(JoinPath(options_.outDirectory, "data"))));
  std::string fileName = options_.pluginPath.substr(options_.pluginPath.find_last_of("/\\") + 1);
  SetAnswer("取插件文件名", Answer{Utf8ToCp936(fileName), {}, {}, {}});
  SetAnswer("取框架QQ", Answer{std::to_string(botAccount_), {}, {}, {}});

  std::vector<Step> steps = Steps();
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k >= kFirstResumableCheckStep && k < resumeAt_) continue;
    step_ = k;
    Step& step = steps[k];
    {
      std::lock_guard lock(whereMutex_);
      where_ = step.name;
    }
    report_.Step(k, step.name);
    SetFaultContext(step.name);
    watchdog_.Start(k);
    bool started = system::RunOnThreads(
        step.threads, kHostThreadStack,
        [](void* body, std::size_t index) { (*static_cast<std::function<void(std::size_t)>*>(body))(index); },
        &step.body);
    watchdog_.Stop();
    ClearFaultContext();
    if (!started) {
      Add(Severity::Note, "the check could not start all its threads for this step", step.name);
    }
    report_.Done(k, callbackCount_.exchange(0), callCount_.exchange(0));
    if (!unloadable_.empty()) {
      report_.Unloadable(unloadable_);
      SetCallObserver(nullptr);
      return kExitPluginRefused;
    }
  }
  report_.End();
  SetCallObserver(nullptr);
  return kExitSuccess;
}

}  // namespace

int RunCheckWorker(const CheckOptions& options, const std::string& reportPath, std::size_t resumeAt) {
  std::FILE* file = OpenFileForWriting(reportPath);
  if (file == nullptr) return kExitCheckFailed;
  // A fault report goes into the report, as a JSON line, and nowhere else: the supervisor tells it.
  InstallFaultHandlers(true, file, true);
  int code;
  {
    ReportWriter report(file);
    Worker worker(options, report, resumeAt);
    code = worker.Run();
  }
  InstallFaultHandlers(false, nullptr);
  std::fclose(file);
  return code;
}

}  // namespace xt::host
