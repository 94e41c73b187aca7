// The soak: group-message events through the plugin and the substitute host's recording stand-ins, on eight host
// threads, a mix of triggers and other messages, while 初始化 and the enable callback run again now and then (new
// keys, the data directory replaced), the pictures served by the local HTTP server.
//
// The plugin core is linked into this program, so that the JSON heap it allocates from can be read: the callbacks
// are still reached only through the addresses of the information text, the way a host reaches them. The events run
// in rounds; after each round (every thread done) the program reads the resident set and the JSON heap's count of
// live blocks. After the warm-up the heap must hold exactly as many blocks at every round's end, and the resident
// set must stay within a small margin. No callback fails and the call log accounts for every trigger: exactly one
// upload of a served picture and one message carrying its completed image code, in the trigger's own group, and no
// host call at all for any other event, no log line and no call with a key the host did not give.
//
//   XT_SOAK_EVENTS   number of events (10000; scripts/long-runs.sh runs one million)
//   XT_SOAK_THREADS  delivering threads (8)
//
// Linux only: the resident set is read from /proc.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "json/json_heap.h"
#include "platform/files.h"
#include "plugin/module.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

namespace {

using xt::host::Utf8ToCp936;

constexpr int64_t kBot = 10001;
constexpr int64_t kCompareAccount = 55555;
constexpr int64_t kGroupBase = 700000000;  // event i happens in group kGroupBase + i
constexpr int64_t kEventsPerRound = 10000;
constexpr int kLeastRounds = 20;
// How much the resident set may grow after the warm-up: allocator caches and thread stacks, not a leak per event.
constexpr int64_t kResidentMarginKiB = 8 * 1024;

int64_t Setting(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  long long parsed = std::strtoll(value, &end, 10);
  return end != nullptr && *end == '\0' && parsed > 0 ? parsed : fallback;
}

// The resident set of this process in KiB (VmRSS of /proc/self/status); 0 when it cannot be read.
int64_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

uint64_t Mix(uint64_t x) {  // splitmix64: the event mix and the filler texts, the same on every run
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// ---------------------------------------------------------------------------------------------------------------------
// The events
// ---------------------------------------------------------------------------------------------------------------------

// What a group message holds; only the first kind is a trigger. Weights out of 64.
enum class Kind { Trigger, FromTheBot, FromTheCompareAccount, NameAndASpace, NameInside, NullText, EmptyText, Chatter };

struct KindRow {
  Kind kind;
  int weight;
  const char* text;  // UTF-8; null for a null message pointer
};

const KindRow kKinds[] = {
    {Kind::Trigger, 8, "星糖"},
    {Kind::FromTheBot, 2, "星糖"},
    {Kind::FromTheCompareAccount, 2, "星糖"},
    {Kind::NameAndASpace, 2, "星糖 "},
    {Kind::NameInside, 4, "星糖呢？来张图"},
    {Kind::NullText, 1, nullptr},
    {Kind::EmptyText, 1, ""},
    {Kind::Chatter, 44, "今天天气不错，出去走走"},
};

const char* const kChatter[] = {
    "早上好", "哈哈哈哈", "[pic,hash=0123456789ABCDEF]", "星 糖", "xingtang", "收到", "明天几点开会？", "@星糖 在吗"};

struct Texts {
  std::vector<std::string> kindTexts;  // code page 936, by row of kKinds
  std::vector<std::string> chatter;
  std::string longLine;
  std::string nickname = Utf8ToCp936("群友");
  std::string groupName = Utf8ToCp936("测试群");
};

const Texts& TheTexts() {
  static const Texts texts = [] {
    Texts t;
    for (const KindRow& row : kKinds) t.kindTexts.push_back(row.text != nullptr ? Utf8ToCp936(row.text) : "");
    for (const char* line : kChatter) t.chatter.push_back(Utf8ToCp936(line));
    for (int i = 0; i < 40; ++i) t.longLine += Utf8ToCp936("很长的一句话");
    return t;
  }();
  return texts;
}

const KindRow& KindOf(int64_t event) {
  int draw = static_cast<int>(Mix(static_cast<uint64_t>(event)) % 64);
  for (const KindRow& row : kKinds) {
    if (draw < row.weight) return row;
    draw -= row.weight;
  }
  return kKinds[0];
}

// The record the host passes for event i, with its texts in `storage` (which outlives the call).
XtGroupMessageEvent MakeEvent(int64_t event, std::string& storage) {
  const Texts& texts = TheTexts();
  const KindRow& row = KindOf(event);
  uint64_t noise = Mix(static_cast<uint64_t>(event) ^ 0xABCDull);
  XtGroupMessageEvent record{};
  record.senderAccount = 20000 + static_cast<int64_t>(noise % 977);
  if (row.kind == Kind::FromTheBot) record.senderAccount = kBot;
  if (row.kind == Kind::FromTheCompareAccount) record.senderAccount = kCompareAccount;
  record.botAccount = kBot;
  record.groupNumber = kGroupBase + event;
  record.compareAccount = kCompareAccount;
  record.text32 = texts.nickname.c_str();
  record.text36 = noise % 3 == 0 ? nullptr : texts.groupName.c_str();
  if (row.kind == Kind::Chatter) {
    std::size_t pick = (noise >> 8) % (std::size(kChatter) + 1);
    storage = pick < std::size(kChatter) ? texts.chatter[pick] : texts.longLine;
  } else {
    storage = texts.kindTexts[static_cast<std::size_t>(&row - kKinds)];
  }
  record.messageContent = row.text != nullptr ? storage.c_str() : nullptr;
  return record;
}

// ---------------------------------------------------------------------------------------------------------------------
// The tally of host calls, kept by the stand-ins' observer on the calling threads
// ---------------------------------------------------------------------------------------------------------------------

struct Tally {
  explicit Tally(std::size_t events) : uploads(events), sends(events), expectedMessage(events) {}

  std::vector<std::atomic<uint8_t>> uploads;
  std::vector<std::atomic<uint8_t>> sends;
  std::vector<std::atomic<uint64_t>> expectedMessage;  // hash of the completed image code the upload answered
  std::atomic<int64_t> logLines{0}, otherCalls{0}, wrongKeys{0}, wrongPictures{0}, wrongMessages{0}, wrongGroups{0},
      enables{0}, initialisations{0};

  std::mutex lock;
  std::vector<std::string> problems;  // the first few, for the failure message

  void Problem(std::atomic<int64_t>& counter, std::string what) {
    counter.fetch_add(1);
    std::lock_guard guard(lock);
    if (problems.size() < 10) problems.push_back(std::move(what));
  }
};

uint64_t Hash(const std::string& text) { return std::hash<std::string>{}(text); }

// ---------------------------------------------------------------------------------------------------------------------
// The soak
// ---------------------------------------------------------------------------------------------------------------------

struct Checkpoint {
  int64_t events;
  int64_t residentKiB;
  std::size_t heapBlocks;
  std::size_t heapBytes;
};

class GroupMessageSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started()) << server_.failure();
    xt::host::ResetStandIns();
    // Four pictures of different sizes, each at a route of its own; both data directories list all of them.
    std::string list;
    for (std::size_t size : {1000u, 6000u, 24000u, 60000u}) {
      std::string picture = "\x89PNG\r\n\x1a\n";
      for (std::size_t i = picture.size(); i < size; ++i) picture.push_back(static_cast<char>(Mix(i + size) & 0xFF));
      list += server_.Url(server_.Route({.body = picture, .record = false})) + "\r\n";
      pictures_.push_back(std::move(picture));
    }
    for (int i = 0; i < 2; ++i) {
      std::string folder = folder_.File("data" + std::to_string(i));
      ASSERT_TRUE(xt::platform::CreateDirectoryAt(folder));
      ASSERT_TRUE(xt::platform::WriteWholeFile(xt::test::JoinPath(folder, "img.txt"), list.data(), list.size()));
      directories_.push_back(i == 0 ? xt::test::JoinPath(folder, "") : folder);
    }
    description_ = xt::host::ApiDescription();
    ASSERT_TRUE(xt::plugin::ModuleStart());
  }

  void TearDown() override {
    xt::host::ResetStandIns();
    xt::plugin::ModuleEnd(false);
  }

  // 初始化 as the host calls it: the export's body with the description and a key; the callbacks from the reply.
  bool Register(const char* key) {
    std::string reply = xt::plugin::Initialise(description_.c_str(), key);
    std::optional<int64_t> group = xt::test::IntegerMember(reply, XtKeyGroupMessage);
    std::optional<int64_t> enable = xt::test::IntegerMember(reply, XtKeyEnable);
    if (!group || !enable) return false;
    groupMessage_ = reinterpret_cast<XtGroupMessageCallback>(xt::test::AddressFromMember(*group));
    enable_ = reinterpret_cast<XtPlainCallback>(xt::test::AddressFromMember(*enable));
    return true;
  }

  xt::test::LocalHttpServer server_{xt::test::LocalHttpServer::Options{.tls = false, .lifetimeSeconds = 6 * 3600}};
  xt::test::TemporaryDirectory folder_;
  std::vector<std::string> pictures_;
  std::vector<std::string> directories_;
  std::string description_;
  XtGroupMessageCallback groupMessage_ = nullptr;
  XtPlainCallback enable_ = nullptr;
};

TEST_F(GroupMessageSoak, MemoryStaysFlatAndTheCallLogAccountsForEveryTrigger) {
  const int64_t events = Setting("XT_SOAK_EVENTS", 10000);
  const int threads = static_cast<int>(Setting("XT_SOAK_THREADS", 8));
  const int64_t rounds = std::max<int64_t>(kLeastRounds, (events + kEventsPerRound - 1) / kEventsPerRound);
  // The warm-up: a tenth of the run, and at least half of a short one (the allocators' caches fill first).
  const int64_t warmUpEvents = std::max(events / 10, std::min<int64_t>(events / 2, 5000));
  const int64_t warmUpRounds = std::max<int64_t>(1, (warmUpEvents * rounds + events - 1) / events);
  const char* const keys[] = {"soak-key-a", "soak-key-b"};

  Tally tally(static_cast<std::size_t>(events));
  std::atomic<unsigned> directoryTurn{0};
  ASSERT_TRUE(xt::host::SetAnswerFunction("取插件数据目录", [&](const xt::host::RecordedCall&) {
    xt::host::Answer answer;
    answer.text = directories_[directoryTurn.fetch_add(1) % directories_.size()];
    return std::optional<xt::host::Answer>(answer);
  }));
  const std::string uploadApi = "上传群图片", sendApi = "发送群消息", logApi = "输出日志";
  xt::host::SetCallObserver([&](const xt::host::RecordedCall& call) {
    if (call.key != keys[0] && call.key != keys[1])
      tally.Problem(tally.wrongKeys, call.apiName + ": a key never given");
    if (call.apiName == "取插件数据目录" || call.apiName == "框架正在初始化") return;
    if (call.apiName == logApi) {
      tally.Problem(tally.logLines, "log line: " + xt::host::Cp936ToUtf8(call.arguments[0].bytes));
      return;
    }
    if (call.apiName != uploadApi && call.apiName != sendApi) {
      tally.Problem(tally.otherCalls, "unexpected call " + call.apiName);
      return;
    }
    int64_t event = call.arguments[1].integer - kGroupBase;
    if (event < 0 || event >= events || call.arguments[0].integer != kBot) {
      tally.Problem(tally.wrongGroups, call.apiName + " for group " + std::to_string(call.arguments[1].integer));
      return;
    }
    auto index = static_cast<std::size_t>(event);
    if (call.apiName == uploadApi) {
      tally.uploads[index].fetch_add(1);
      const std::string& picture = call.arguments[3].bytes;
      if (std::find(pictures_.begin(), pictures_.end(), picture) == pictures_.end()) {
        tally.Problem(tally.wrongPictures, "event " + std::to_string(event) + " uploaded " +
                                               std::to_string(picture.size()) + " bytes that no route serves");
      }
      // The code the responder must send: the host's answer with the picture fields of an upload without sizes.
      std::string code = call.resultText;
      if (!code.empty() && code.back() == ']') code.pop_back(), code += ",wide=0,high=0,cartoon=false]";
      tally.expectedMessage[index].store(Hash(code));
    } else {
      tally.sends[index].fetch_add(1);
      if (Hash(call.arguments[2].bytes) != tally.expectedMessage[index].load()) {
        tally.Problem(tally.wrongMessages, "event " + std::to_string(event) + " sent \"" +
                                               xt::host::Cp936ToUtf8(call.arguments[2].bytes) + "\"");
      }
    }
  });

  ASSERT_TRUE(Register(keys[0]));
  enable_();

  std::atomic<int64_t> failedCallbacks{0};
  std::vector<Checkpoint> checkpoints;
  auto started = std::chrono::steady_clock::now();
  for (int64_t round = 0; round < rounds; ++round) {
    const int64_t first = events * round / rounds, last = events * (round + 1) / rounds;
    std::atomic<int64_t> next{first};
    std::atomic<bool> done{false};
    // Now and then, while the events flow: 初始化 again with the other key, or enable again (the data directory
    // is replaced), in turn.
    std::thread housekeeping([&] {
      for (unsigned turn = 0; !done.load(); ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (turn % 2 == 0) {
          xt::plugin::Initialise(description_.c_str(), keys[(turn / 2 + 1) % 2]);
          tally.initialisations.fetch_add(1);
        } else {
          enable_();
          tally.enables.fetch_add(1);
        }
      }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        std::string storage;
        for (int64_t event = next.fetch_add(1); event < last; event = next.fetch_add(1)) {
          XtGroupMessageEvent record = MakeEvent(event, storage);
          if (groupMessage_(&record) != 0) failedCallbacks.fetch_add(1);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    done.store(true);
    housekeeping.join();
    // A binding that 初始化 replaced while a call still used it is freed at the end of the next call: one call
    // now, so that every round ends in the same state. The records are dropped (the tally has them).
    enable_();
    xt::host::ClearRecordedCalls();
    xt::json::JsonHeap* heap = xt::json::JsonHeap::Module();
    checkpoints.push_back({last, ResidentKiB(), heap->LiveBlocks(), heap->LiveBytes()});
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  xt::host::SetCallObserver(nullptr);

  // The figures.
  int64_t triggers = 0;
  for (int64_t event = 0; event < events; ++event) triggers += KindOf(event).kind == Kind::Trigger ? 1 : 0;
  std::printf(
      "soak: %lld events (%lld triggers) on %d threads in %.1f s (%.0f events/s); 初始化 again %lld times, "
      "enable %lld times\n",
      static_cast<long long>(events), static_cast<long long>(triggers), threads, seconds, events / seconds,
      static_cast<long long>(tally.initialisations.load()), static_cast<long long>(tally.enables.load()));
  std::printf("%10s %12s %12s %14s\n", "events", "RSS KiB", "heap blocks", "heap bytes");
  for (std::size_t i = 0; i < checkpoints.size(); ++i) {
    const Checkpoint& c = checkpoints[i];
    bool show = i < 3 || i + 1 == checkpoints.size() || i == static_cast<std::size_t>(warmUpRounds - 1) ||
                (i + 1) % std::max<std::size_t>(1, checkpoints.size() / 10) == 0;
    if (show) {
      std::printf("%10lld %12lld %12zu %14zu%s\n", static_cast<long long>(c.events),
                  static_cast<long long>(c.residentKiB), c.heapBlocks, c.heapBytes,
                  i + 1 == static_cast<std::size_t>(warmUpRounds) ? "   <- end of warm-up" : "");
    }
  }

  // Memory: flat after the warm-up.
  const Checkpoint& base = checkpoints[static_cast<std::size_t>(warmUpRounds - 1)];
  int64_t peakKiB = base.residentKiB;
  for (std::size_t i = static_cast<std::size_t>(warmUpRounds); i < checkpoints.size(); ++i) {
    EXPECT_EQ(checkpoints[i].heapBlocks, base.heapBlocks)
        << "JSON heap blocks after " << checkpoints[i].events << " events";
    peakKiB = std::max(peakKiB, checkpoints[i].residentKiB);
  }
  std::printf(
      "after the warm-up: heap blocks %zu at every checkpoint, RSS %lld KiB -> peak %lld KiB (+%lld KiB), "
      "end %lld KiB\n",
      base.heapBlocks, static_cast<long long>(base.residentKiB), static_cast<long long>(peakKiB),
      static_cast<long long>(peakKiB - base.residentKiB), static_cast<long long>(checkpoints.back().residentKiB));
  RecordProperty("events", std::to_string(events));
  RecordProperty("rss_after_warm_up_kib", std::to_string(base.residentKiB));
  RecordProperty("rss_peak_kib", std::to_string(peakKiB));
  RecordProperty("heap_blocks", std::to_string(base.heapBlocks));
  EXPECT_LE(peakKiB - base.residentKiB, kResidentMarginKiB) << "the resident set grew after the warm-up";

  // Every callback succeeded, and the call log accounts for every trigger.
  EXPECT_EQ(failedCallbacks.load(), 0);
  int64_t unanswered = 0, answeredOtherwise = 0;
  for (int64_t event = 0; event < events; ++event) {
    auto index = static_cast<std::size_t>(event);
    bool trigger = KindOf(event).kind == Kind::Trigger;
    int expected = trigger ? 1 : 0;
    if (tally.uploads[index].load() != expected || tally.sends[index].load() != expected) {
      (trigger ? unanswered : answeredOtherwise) += 1;
      if (unanswered + answeredOtherwise <= 5) {
        ADD_FAILURE() << "event " << event << (trigger ? " (a trigger)" : " (no trigger)") << ": "
                      << int(tally.uploads[index].load()) << " uploads, " << int(tally.sends[index].load())
                      << " messages";
      }
    }
  }
  EXPECT_EQ(unanswered, 0) << "triggers without exactly one upload and one message";
  EXPECT_EQ(answeredOtherwise, 0) << "other events that made host calls";
  EXPECT_EQ(tally.logLines.load(), 0);
  EXPECT_EQ(tally.otherCalls.load(), 0);
  EXPECT_EQ(tally.wrongKeys.load(), 0);
  EXPECT_EQ(tally.wrongPictures.load(), 0);
  EXPECT_EQ(tally.wrongMessages.load(), 0);
  EXPECT_EQ(tally.wrongGroups.load(), 0);
  for (const std::string& problem : tally.problems) ADD_FAILURE() << problem;
}

}  // namespace
