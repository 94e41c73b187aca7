// The stand-in host under concurrent callers: every call recorded once, queued answers handed out once each, the
// observer and the scripts usable while calls run.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contract/host_contract.h"
#include "host/stand_in_host.h"

namespace xt::host {
namespace {

using SendGroup = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int32_t);
using SendFriend = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int64_t*, int32_t*);

// Eight threads each make 500 group and 500 friend calls, and the tally waits until all have
// joined, so the totals are exact: 8000 calls in all.
TEST(HostStandInsConcurrency, ManyThreadsCallScriptAndReadAtOnce) {
  ResetStandIns();
  constexpr int kThreads = 8;
  constexpr int kCalls = 500;
  constexpr int kQueued = 1000;
  // 1000 answers are queued for 4000 group calls, so the queue runs dry and the standing answer
  // serves the other 3000. The distinct texts q0 to q999 let a repeat show up below.
  for (int k = 0; k < kQueued; ++k) ASSERT_TRUE(QueueAnswer("发送群消息", Answer{"q" + std::to_string(k), {}, {}, {}}));
  ASSERT_TRUE(SetAnswer("发送群消息", Answer{"standing", {}, {}, {}}));
  ASSERT_TRUE(SetAnswer("发送好友消息", Answer{"ok", {}, {{"out1", OutValue::Integer(5)}, {"out2", OutValue::Integer(6)}}, {}}));
  std::atomic<int> observed{0};
  // The lambda refers to a local counter, so the observer is cleared before the test returns.
  // Relaxed order is enough because the joins come before the final load.
  SetCallObserver([&](const RecordedCall&) { observed.fetch_add(1, std::memory_order_relaxed); });

  auto send = reinterpret_cast<SendGroup>(*StandInAddress("发送群消息"));
  auto sendFriend = reinterpret_cast<SendFriend>(*StandInAddress("发送好友消息"));
  std::vector<std::vector<std::string>> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string message = "m" + std::to_string(t);
      for (int k = 0; k < kCalls; ++k) {
        // Each thread appends to its own inner vector and the outer one keeps its size, so no lock
        // is needed; the returned text is copied into a std::string at once.
        answers[t].emplace_back(send("key", t, k, message.c_str(), 0));
        int64_t out1 = 0;
        int32_t out2 = 0;
        EXPECT_STREQ(sendFriend("key", t, k, "x", &out1, &out2), "ok");
        EXPECT_EQ(out1, 5);
        EXPECT_EQ(out2, 6);
      }
    });
  }
  // Scripts and reads go on while the calls run.
  for (int k = 0; k < 50; ++k) {
    // The threads don't call this function, so changing its answer leaves the counts below alone.
    ASSERT_TRUE(SetAnswer("取框架QQ", Answer{std::to_string(k), {}, {}, {}}));
    (void)RecordedCallCount();
  }
  for (std::thread& thread : threads) thread.join();
  SetCallObserver(nullptr);

  std::set<std::string> queued;
  int standing = 0;
  for (const auto& list : answers) {
    for (const std::string& answer : list) {
      if (answer == "standing") {
        ++standing;
      } else {
        EXPECT_TRUE(queued.insert(answer).second) << answer << " handed out twice";
      }
    }
  }
  EXPECT_EQ(queued.size(), static_cast<std::size_t>(kQueued));
  EXPECT_EQ(standing, kThreads * kCalls - kQueued);

  auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(2 * kThreads * kCalls));
  EXPECT_EQ(observed.load(), 2 * kThreads * kCalls);
  // A set drops duplicates, so equal sizes mean no sequence number was given twice.
  std::set<uint64_t> sequences;
  for (const RecordedCall& call : calls) sequences.insert(call.sequence);
  EXPECT_EQ(sequences.size(), calls.size()) << "every call has its own number";
  ResetStandIns();
}

}  // namespace
}  // namespace xt::host
