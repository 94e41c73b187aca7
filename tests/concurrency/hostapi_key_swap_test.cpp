// HostApi under threads: Init replacing the PluginKey and the description while 15 other threads are inside
// operations. A running call must keep passing a live, unchanged key (AddressSanitizer catches a freed one, the
// host function below a changed one) and must never pair one Init's key with another Init's description. Also run
// under ThreadSanitizer (preset tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostapi/host_api.h"
#include "platform/codepage936.h"

namespace {

constexpr int kThreads = 16;  // one binds again and again, the others call
constexpr int kCallsPerThread = 1500;
constexpr int kBindings = 300;

std::atomic<int64_t> gCalls{0};
// When set, every host call makes a call of its own into the binding, as a host that calls back into the plugin
// does: such a call runs inside another on the same thread and takes the reference-counted path.
std::atomic<xt::hostapi::HostApi*> gCallBack{nullptr};
std::atomic<int64_t> gBadKeys{0};
std::atomic<int64_t> gMismatches{0};

// Keys are "key-<n>-<n>": a key that changed or was freed while the host held it no longer reads that way.
bool WellFormed(const char* key, long* generation) {
  long first = -1, second = -2;
  int used = 0;
  if (std::sscanf(key, "key-%ld-%ld%n", &first, &second, &used) != 2 || key[used] != '\0') return false;
  *generation = first;
  return first == second;
}

template <int Generation>
const char* XT_HOST_CALL SendGroupMessage(const char* key, int64_t, int64_t, const char*, int32_t) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  long generation = -1;
  // Hold on to the key for a while, as a host that works on it would, while the binder keeps replacing it.
  for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
  if (xt::hostapi::HostApi* api = gCallBack.load()) {
    if (api->AddressOf(u"发送群消息") == 0) gMismatches.fetch_add(1);
  }
  if (!WellFormed(key, &generation)) {
    gBadKeys.fetch_add(1);
  } else if (generation % 2 != Generation) {
    gMismatches.fetch_add(1);  // the key of one binding with the function of another
  }
  return "ok";
}

std::string Gbk(std::u16string_view wide) {
  std::string gbk(xt::platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  xt::platform::WideToGbk(wide.data(), wide.size(), gbk.data());
  return gbk;
}

// Even generations describe one function, odd ones the other.
std::string DescriptionFor(long generation) {
  auto function = generation % 2 == 0 ? &SendGroupMessage<0> : &SendGroupMessage<1>;
  return "{\"" + Gbk(u"发送群消息") + "\":" + std::to_string(reinterpret_cast<uintptr_t>(function)) + "}";
}

std::string KeyFor(long generation) { return "key-" + std::to_string(generation) + "-" + std::to_string(generation); }

class HostApiThreads : public ::testing::TestWithParam<bool> {};

TEST_P(HostApiThreads, InitReplacesTheKeyWhileCallsRun) {
  xt::hostapi::HostApi api;
  api.Init(xt::hostapi::ApiDescription(DescriptionFor(0)), xt::hostapi::PluginKey(KeyFor(0)));
  gCallBack = GetParam() ? &api : nullptr;
  gCalls = 0;
  gBadKeys = 0;
  gMismatches = 0;
  std::atomic<bool> binding{true};
  std::atomic<int64_t> emptyResults{0};

  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (long generation = 1; generation <= kBindings; ++generation) {
      api.Init(xt::hostapi::ApiDescription(DescriptionFor(generation)), xt::hostapi::PluginKey(KeyFor(generation)));
      std::this_thread::yield();
    }
    binding = false;
  });
  for (int t = 1; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kCallsPerThread || binding; ++k) {
        if (t % 4 == 0) {
          // Copies share the binding they were made with and release it when destroyed.
          xt::hostapi::HostApi copy(api);
          if (copy.SendGroupMessage(1, 2, "copy") != "ok") emptyResults.fetch_add(1);
        } else if (api.SendGroupMessage(1, 2, "call") != "ok") {
          emptyResults.fetch_add(1);
        }
        if (k > 100 * kCallsPerThread) break;  // the binder cannot starve anyone this long
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_GE(gCalls.load(), int64_t{kCallsPerThread} * (kThreads - 1));
  EXPECT_EQ(gBadKeys.load(), 0);
  EXPECT_EQ(gMismatches.load(), 0);
  EXPECT_EQ(emptyResults.load(), 0) << "every binding names the function";
  gCallBack = nullptr;
}

INSTANTIATE_TEST_SUITE_P(CallsFromInsideCalls, HostApiThreads, ::testing::Bool());

TEST(HostApiLookups, DuringInitSeeOneBindingOrTheOther) {
  xt::hostapi::HostApi api;
  std::atomic<bool> done{false};
  std::atomic<int64_t> unexpected{0};
  const uintptr_t even = reinterpret_cast<uintptr_t>(&SendGroupMessage<0>);
  const uintptr_t odd = reinterpret_cast<uintptr_t>(&SendGroupMessage<1>);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads - 1; ++t) {
    threads.emplace_back([&] {
      while (!done) {
        uintptr_t address = api.AddressOf(u"发送群消息");
        if (address != 0 && address != even && address != odd) unexpected.fetch_add(1);
      }
    });
  }
  for (long generation = 0; generation < kBindings; ++generation) {
    api.Init(xt::hostapi::ApiDescription(DescriptionFor(generation)), xt::hostapi::PluginKey(KeyFor(generation)));
  }
  done = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
