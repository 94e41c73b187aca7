// WebRequest from 16 threads at once: every thread gets its own bodies, its own jar and its own stored cookies.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http/web_request.h"
#include "tests/support/local_http_server.h"

namespace {

using xt::Bytes;
using xt::Text;
using xt::http::WebRequest;
using xt::test::LocalHttpServer;

// Routes are laid out per thread before any thread starts. Each thread then compares what it
// receives, and after the joins the server's recorded requests show what was sent.
TEST(HttpConcurrency, SixteenThreadsRequestAtOnce) {
  LocalHttpServer& server = LocalHttpServer::Shared();
  ASSERT_TRUE(server.started()) << server.failure();
  constexpr int kThreads = 16;
  constexpr int kRounds = 6;

  struct Plan {
    std::string body;
    std::string plain, secure, setter, storePath;
  };
  std::vector<Plan> plans(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    Plan& plan = plans[t];
    // Length and fill letter both depend on the thread: thread 0 gets 3000 times 'a', thread 15
    // gets 10500 times 'p'. A body delivered to the wrong thread or cut short can't compare equal.
    plan.body = "thread " + std::to_string(t) + " " + std::string(static_cast<std::size_t>(3000 + 500 * t), 'a' + t);
    plan.plain = server.Route({.headers = {{"Set-Cookie", "round=" + std::to_string(t)}}, .body = plan.body});
    plan.secure = server.Route({.body = plan.body, .chunked = true, .chunkSize = 1000});
    // Routed before the setter, whose cookie path is built from it.
    plan.storePath = server.Route({.body = "stored"});
    // The cookie path ends in "/": "/r/a3" alone would also match "/r/a31".
    plan.setter =
        server.Route({.headers = {{"Set-Cookie", "t" + std::to_string(t) + "=1; Path=" + plan.storePath + "/"}}});
  }

  std::atomic<int> failures{0};
  // One slot per thread, so messages are written without a lock; the slot keeps the first failure
  // while the atomic counter counts them all.
  std::vector<std::string> messages(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const Plan& plan = plans[t];
      auto fail = [&](const std::string& what) {
        ++failures;
        if (messages[t].empty()) messages[t] = what;
      };
      Text jar("mine=" + std::to_string(t));
      // Has to finish before the rounds, because each stored request below is expected to carry
      // this cookie.
      WebRequest(server.Url(plan.setter));  // into the process-wide store
      for (int round = 0; round < kRounds; ++round) {
        Text returned;
        Bytes plain = WebRequest(server.Url(plan.plain), {.cookies = &jar, .returnedCookies = &returned});
        if (plain.view() != plan.body) fail("plain body of thread " + std::to_string(t));
        Bytes secure = WebRequest(server.TlsUrl(plan.secure), {.method = 1, .bodyText = plan.body});
        if (secure.view() != plan.body) fail("secure body of thread " + std::to_string(t));
        // The suffix puts the request beneath the cookie's path, while the server still answers
        // from the storePath route and records it there.
        Bytes stored = WebRequest(server.Url(plan.storePath + "/in"));
        if (stored.view() != "stored") fail("stored body of thread " + std::to_string(t));
      }
      // The jar starts with "mine" and gains "round" in front. Six rounds set the same cookie, yet
      // it must appear once: thread 3 ends with "round=3; mine=3".
      std::string expected = "round=" + std::to_string(t) + "; mine=" + std::to_string(t);
      if (jar.view() != expected) fail("jar of thread " + std::to_string(t) + ": " + std::string(jar.view()));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(messages[t].empty()) << messages[t];
  EXPECT_EQ(failures.load(), 0);

  for (int t = 0; t < kThreads; ++t) {
    const Plan& plan = plans[t];
    std::vector<xt::test::RecordedRequest> seen = server.Requests(plan.storePath);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRounds)) << t;
    // The whole header is compared, so another thread's cookie sent along would fail too.
    for (const auto& request : seen) EXPECT_EQ(request.Header("Cookie"), "t" + std::to_string(t) + "=1") << t;
    for (const auto& request : server.Requests(plan.secure)) EXPECT_EQ(request.body, plan.body) << t;
  }
}

}  // namespace
