// The kit's callback and command router under concurrent host threads: 8 threads deliver group messages through
// kit::callbacks::OnGroupMessage to a router whose hooks block one sender and count every outcome, and whose command
// replies through the host. Under ThreadSanitizer a race in the copy, the view, the dispatch or the hooks fails the
// run; everywhere the counts and the replies must add up.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/stand_in_host.h"
#include "hostapi/host_api.h"
#include "kit/callbacks.h"
#include "kit/command_router.h"

namespace {

constexpr int kThreads = 8;
constexpr int kMessagesPerThread = 150;
constexpr int64_t kBot = 10001;
constexpr int64_t kBlocked = 666;
constexpr int64_t kGroup = 30001;

class Echo final : public xt::kit::EventHandler {
 public:
  explicit Echo(xt::hostapi::HostApi& api) : router_(api) {
    router_.Before([this](const xt::kit::CommandCall& call) {
      if (call.event.senderAccount() != kBlocked) return true;
      blocked.fetch_add(1, std::memory_order_relaxed);
      return false;
    });
    router_.After([this](const xt::kit::CommandCall&, const xt::kit::CommandOutcome& outcome) {
      (outcome.handled ? handled : stopped).fetch_add(1, std::memory_order_relaxed);
    });
    router_.Prefix(u"echo", [](const xt::kit::CommandCall& call) {
      call.Reply(call.arguments);
      return 0;
    });
  }
  int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override { return router_.Dispatch(event); }

  std::atomic<int> blocked{0};
  std::atomic<int> handled{0};
  std::atomic<int> stopped{0};

 private:
  xt::kit::CommandRouter router_;
};

TEST(KitRouterThreads, EveryMessageIsRoutedOnce) {
  xt::host::ResetStandIns();
  xt::host::SetExpectedKey("key");
  xt::hostapi::HostApi api;
  api.Init(xt::hostapi::ApiDescription(xt::host::ApiDescription()), xt::hostapi::PluginKey("key"));
  Echo echo(api);
  xt::kit::SetEventHandler(&echo);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kMessagesPerThread; ++k) {
        // Every third message is from the blocked sender, every fifth is no command.
        std::string text = (k % 5 == 4 ? "hello " : "echo ") + std::to_string(t) + "-" + std::to_string(k);
        XtGroupMessageEvent record{};
        record.senderAccount = k % 3 == 2 ? kBlocked : 20000 + t;
        record.botAccount = kBot;
        record.groupNumber = kGroup;
        record.messageContent = text.c_str();
        EXPECT_EQ(xt::kit::callbacks::OnGroupMessage(&record), 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  xt::kit::SetEventHandler(nullptr);

  int commands = 0;
  int expectedBlocked = 0;
  std::map<std::string, int> expectedReplies;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kMessagesPerThread; ++k) {
      if (k % 5 == 4) continue;
      ++commands;
      if (k % 3 == 2) {
        ++expectedBlocked;
      } else {
        ++expectedReplies[std::to_string(t) + "-" + std::to_string(k)];
      }
    }
  }
  EXPECT_EQ(echo.blocked.load(), expectedBlocked);
  EXPECT_EQ(echo.stopped.load(), expectedBlocked);
  EXPECT_EQ(echo.handled.load(), commands - expectedBlocked);
  std::map<std::string, int> replies;
  for (const xt::host::RecordedCall& call : xt::host::RecordedCallsTo("发送群消息")) {
    EXPECT_TRUE(call.keyMatches);
    EXPECT_EQ(call.arguments.at(0).integer, kBot);
    ++replies[call.arguments.at(2).bytes];
  }
  EXPECT_EQ(replies, expectedReplies);
  xt::host::ResetStandIns();
}

}  // namespace
