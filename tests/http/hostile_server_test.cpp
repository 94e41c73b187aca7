// WebRequest against a hostile server: every way of misbehaving the server knows, from one table, with short bounds.
// The same program runs on Linux (libcurl) and under Wine (WinINet); each case must end the same way on both, and
// within its bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "http/web_request.h"
#include "platform/http_cookie_store.h"
#include "tests/support/hostile_http_server.h"
#include "tests/support/local_http_server.h"

namespace {

using xt::Bytes;
using xt::Text;
using xt::http::WebRequest;
using xt::http::WebRequestOptions;
using xt::http::WebRequestOutcome;
using xt::platform::HttpError;
using xt::platform::HttpErrorName;
using xt::test::HostileHttpServer;

// The bounds of every case unless it says otherwise: far below the defaults, so that the suite stays quick.
constexpr uint32_t kConnectMs = 800;
constexpr uint32_t kReceiveMs = 500;
constexpr uint32_t kDeadlineMs = 1500;
// The receive timeout of the cases that only their deadline may end.
constexpr uint32_t kDripReceiveMs = 4000;
constexpr std::size_t kMaxBody = 1 << 20;
// What a case may take beyond the bound that ends it: a loaded machine, ASan, Wine.
constexpr double kSlackSeconds = 2.5;

HostileHttpServer& Hostile() { return HostileHttpServer::Shared(); }

std::string B64(std::string_view bytes) { return HostileHttpServer::Base64Url(bytes); }

// How a request ends.
struct Ending {
  HttpError error;
  bool responded;  // a final answer was taken (then with status 200)
  int64_t body;    // the body's size; -1: some bytes, fewer than kMaxBody
};

struct Case {
  const char* what;
  std::string path;  // the case on the hostile server, with its parameters (or a whole URL: "http://...")
  Ending ending;
  // Changes to the bounds above.
  uint32_t receiveMs = kReceiveMs;
  uint32_t deadlineMs = kDeadlineMs;
  std::size_t maxBody = kMaxBody;
  // Where WinINet decides by itself and cannot be looked into, how the Windows build ends (see
  // platform/win32/http_transport.cpp).
  std::optional<Ending> onWindows = std::nullopt;
};

struct Result {
  Bytes body;
  WebRequestOutcome outcome;
  double seconds = 0;
};

Result Fetch(const std::string& url, uint32_t receiveMs, uint32_t deadlineMs, std::size_t maxBody,
             const WebRequestOptions& extra = {}) {
  Result result;
  WebRequestOptions options = extra;
  options.connectTimeoutMs = kConnectMs;
  options.receiveTimeoutMs = receiveMs;
  options.deadlineMs = deadlineMs;
  options.maxBodyBytes = maxBody;
  options.outcome = &result.outcome;
  auto start = std::chrono::steady_clock::now();
  result.body = WebRequest(url, options);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Hostile().started()) << Hostile().failure(); }

  // Runs the cases at once (each waits for its own bound; one after another they would take seconds) and checks
  // each one's outcome.
  static void Check(std::span<const Case> cases) {
    std::vector<Result> results(cases.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      threads.emplace_back([&, i] {
        const Case& c = cases[i];
        std::string url = c.path.rfind("http://", 0) == 0 ? c.path : Hostile().Url(c.path);
        results[i] = Fetch(url, c.receiveMs, c.deadlineMs, c.maxBody);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < cases.size(); ++i) CheckOne(cases[i], results[i]);
  }

  static void CheckOne(const Case& c, const Result& r) {
    Ending ending = c.ending;
#if defined(_WIN32)
    if (c.onWindows) ending = *c.onWindows;
#endif
    HttpError expected = ending.error;
    EXPECT_EQ(r.outcome.error, expected) << c.what << ": " << HttpErrorName(r.outcome.error);
    EXPECT_EQ(r.outcome.responded, ending.responded) << c.what;
    EXPECT_EQ(r.outcome.status, ending.responded ? 200 : 0) << c.what;
    EXPECT_EQ(r.outcome.complete, expected == HttpError::kNone) << c.what;
    if (ending.body >= 0) {
      EXPECT_EQ(r.body.size(), static_cast<std::size_t>(ending.body)) << c.what;
    } else {
      EXPECT_GT(r.body.size(), 0u) << c.what;
      EXPECT_LT(r.body.size(), kMaxBody) << c.what;
    }
    // Every case ends by the first of its bounds that applies (the timeouts of a case are at most the larger of its
    // receive timeout and kConnectMs; on Windows a chunked body's reads wait a quarter of a second longer).
    uint32_t timeout = std::max(c.receiveMs, kConnectMs);
    double bound = (expected == HttpError::kTimeout ? std::min(timeout, c.deadlineMs) : c.deadlineMs) / 1000.0;
    EXPECT_LT(r.seconds, bound + kSlackSeconds) << c.what;
  }
};

// ---------------------------------------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostileServer, EveryRequestEndsWithinItsBounds) {
  const Case cases[] = {
      {"a server that never answers", "silent", {HttpError::kTimeout, false, 0}},
      {"... with a receive timeout past the deadline", "silent", {HttpError::kDeadline, false, 0}, 5000, 900},
      {"a connection that is never accepted",
       "http://127.0.0.1:" + std::to_string(Hostile().fullPort()) + "/x", {HttpError::kTimeout, false, 0}, kReceiveMs,
       5000},
      {"a head dripped a byte at a time", "drip-headers?ms=50", {HttpError::kTimeout, false, 0}},
      {"endless 100 Continue answers", "endless-1xx", {HttpError::kTimeout, false, 0}},
      // Bytes 50 ms apart under a receive timeout of kDripReceiveMs: only the deadline can end these, however long a
      // loaded machine (ASan, Wine, other suites at once) holds the server back.
      {"a body dripped 2 bytes at a time", "drip-body?ms=50&bytes=2", {HttpError::kDeadline, true, -1},
       kDripReceiveMs, 1200},
      {"complete chunks, then silence", "open-chunks?count=3&size=100", {HttpError::kTimeout, true, 300}},
      // WinINet reads a chunked body a whole buffer at a time: the deadline ends that read with its bytes.
      {"a chunked body dripped 2 bytes at a time", "endless-chunked?size=2&ms=50", {HttpError::kDeadline, true, -1},
       kDripReceiveMs, 1200, kMaxBody, Ending{HttpError::kDeadline, true, 0}},
  };
  Check(cases);
}

// ---------------------------------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostileServer, NoBodyGrowsPastItsMaximum) {
  const Case cases[] = {
      // A millisecond between pieces: a request given up makes WinINet read on what is waiting, which against a
      // server that streams at full speed on loopback would go on for the rest of the program.
      {"an endless chunked body", "endless-chunked?size=65536&ms=1", {HttpError::kTooLarge, true, kMaxBody}},
      {"an endless body ended by nothing", "endless-body?ms=1", {HttpError::kTooLarge, true, kMaxBody}},
      // Refused before a byte is read: no block of the announced size is made.
      {"256 MiB announced, 67 bytes sent", "announce?length=268435456&send=67", {HttpError::kTooLarge, true, 0}},
      // Taken, but the block grows only as the bytes arrive: the 67 bytes, then the receive timeout.
      {"256 MiB announced under a larger maximum", "announce?length=268435456&send=67", {HttpError::kTimeout, true,
       67}, 300, kDeadlineMs, std::size_t{512} << 20},
      // Exactly the maximum is taken.
      {"a body of exactly the maximum", "short?length=" + std::to_string(kMaxBody) + "&send=" +
                                             std::to_string(kMaxBody),
       {HttpError::kNone, true, kMaxBody}},
  };
  Check(cases);
}

// ---------------------------------------------------------------------------------------------------------------------
// Bad answers
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostileServer, OnlyCompleteHttpAnswersAreTaken) {
  const Case cases[] = {
      {"a body shorter than its length", "short?length=1000&send=67", {HttpError::kConnectionLost, true, 67}},
      {"a chunk cut by a close", "cut-chunk?size=1000&send=67", {HttpError::kConnectionLost, true, 67}},
      {"... on a keep-alive answer", "cut-chunk?size=1000&send=67&keep=1", {HttpError::kConnectionLost, true, 67}},
      {"... before any byte of it", "cut-chunk?size=1000&send=0&keep=1", {HttpError::kConnectionLost, true, 0}},
      {"a whole chunked body, then a close", "chunked-close?size=1000", {HttpError::kNone, true, 1000}},
      {"a whole chunked body on a kept connection", "chunked-keep?size=1000", {HttpError::kNone, true, 1000}},
      {"a Content-Length of 2^64", "length?value=" + B64("18446744073709551616") + "&body=" + B64("hello"),
       {HttpError::kProtocol, false, 0}},
      {"a Content-Length of twenty nines", "length?value=" + B64("99999999999999999999") + "&body=" + B64("hello"),
       {HttpError::kProtocol, false, 0}},
      {"a negative Content-Length", "length?value=" + B64("-1") + "&body=" + B64("hello"), {HttpError::kProtocol,
       false, 0}},
      {"two lengths", "length?value=" + B64("5, 6") + "&body=" + B64("hello"), {HttpError::kProtocol, false, 0}},
      {"the same length twice", "length?value=" + B64("5, 5") + "&body=" + B64("hello"), {HttpError::kNone, true, 5}},
      {"FOO 200 OK", "status?line=" + B64("FOO 200 OK"), {HttpError::kProtocol, false, 0}},
      {"HTTP/2 on an HTTP/1.1 request", "status?line=" + B64("HTTP/2 200 OK"), {HttpError::kProtocol, false, 0}},
      {"HTTP/3.7", "status?line=" + B64("HTTP/3.7 200 OK"), {HttpError::kProtocol, false, 0}},
      {"a lower-case name", "status?line=" + B64("http/1.1 200 OK"), {HttpError::kProtocol, false, 0}},
      {"four digits", "status?line=" + B64("HTTP/1.1 2000 OK"), {HttpError::kProtocol, false, 0}},
      {"a status below 100", "status?line=" + B64("HTTP/1.1 099 x"), {HttpError::kProtocol, false, 0}},
      {"a status above 599", "status?line=" + B64("HTTP/1.1 600 x"), {HttpError::kProtocol, false, 0}},
      {"no reason phrase", "status?line=" + B64("HTTP/1.1 200"), {HttpError::kNone, true, 2}},
      {"a body without a status line", "raw?bytes64=" + B64("hello\r\nworld"), {HttpError::kProtocol, false, 0}},
      {"a bare HTTP/1.0 status line", "raw?bytes64=" + B64("HTTP/1.0 200 OK\r\n\r\nbody"), {HttpError::kProtocol,
       false, 0}},
      {"a megabyte of random bytes", "random?bytes=1048576", {HttpError::kProtocol, false, 0}},
      {"a few bytes and a close", "no-status", {HttpError::kConnectionLost, false, 0}},
      {"a close before any answer", "close", {HttpError::kConnectionLost, false, 0}},
      {"more header lines than the bound", "many-headers?count=5000", {HttpError::kProtocol, false, 0}, 3000, 4000},
      // WinINet keeps the first 4095 bytes of a longer header line and drops the rest (measured under Wine), so the
      // Windows build sees a head within the bound and takes the answer.
      {"a header line of a megabyte", "big-header?bytes=1048576", {HttpError::kProtocol, false, 0}, kReceiveMs,
       kDeadlineMs, kMaxBody, Ending{HttpError::kNone, true, 2}},
  };
  Check(cases);
}

// A head of header lines without end: the bound ends it on Linux at once. WinINet parses the lines itself, more
// slowly the more there are (under Wine some 4 s of processor time for 16 000, minutes for 100 000), and the wait for
// the answer's head ends it there; the worker left behind ends when WinINet is done. On its own, so that the
// processor time it leaves behind under Wine does not slow the cases of another test.
TEST_F(HostileServer, AHeadOfEndlessHeaderLinesEndsAtItsBoundOrItsTimeout) {
  const Case cases[] = {
      {"12 000 header lines", "many-headers?count=12000", {HttpError::kProtocol, false, 0}, 300, kDeadlineMs,
       kMaxBody, Ending{HttpError::kTimeout, false, 0}},
  };
  Check(cases);
}

// ---------------------------------------------------------------------------------------------------------------------
// Cookies and proxies
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostileServer, ACookieFloodDoesNotGrowTheStoreOrTheCookieLine) {
  // Each answer sets 1000 cookies with names it never used before (Path=/cookies, so that they reach no other test).
  for (int i = 0; i < 5; ++i) {
    Result r = Fetch(Hostile().Url("cookies?count=1000"), kReceiveMs, kDeadlineMs, kMaxBody);
    ASSERT_TRUE(r.outcome.complete) << i << ": " << HttpErrorName(r.outcome.error);
    EXPECT_EQ(r.body.view(), "ok");
  }
  Result last = Fetch(Hostile().Url("cookies?count=0"), kReceiveMs, kDeadlineMs, kMaxBody);
  EXPECT_TRUE(last.outcome.complete) << HttpErrorName(last.outcome.error);
  std::vector<xt::test::RecordedRequest> seen = Hostile().AllRequests();
  ASSERT_FALSE(seen.empty());
  std::string cookie = seen.back().Header("Cookie");
  std::size_t pairs = cookie.empty() ? 0 : 1;
  for (char c : cookie) pairs += c == ';' ? 1 : 0;
  EXPECT_EQ(pairs, xt::platform::detail::kMaxCookiesPerDomain) << "the newest of the host's cookies";
  EXPECT_NE(cookie.find("f5_999=v"), std::string::npos) << cookie.substr(0, 200);
  EXPECT_LE(xt::platform::detail::StoredCookieCount(), xt::platform::detail::kMaxCookies);
  xt::platform::detail::ClearCookieStore();
}

TEST_F(HostileServer, AProxyThatRefusesTheTunnelIsAProxyErrorAndNeverSeesTheJar) {
  std::size_t before = Hostile().ConnectRequests().size();
  Text jar("secret=1");
  Text headers("keep");
  WebRequestOptions options;
  options.cookies = &jar;
  options.extraHeaders = "X-Custom: c";
  options.returnedHeaders = &headers;
  std::string proxy = Hostile().ProxyAddress();
  options.proxy = proxy;
  Result r = Fetch("https://localhost:1/x", kReceiveMs, kDeadlineMs, kMaxBody, options);
  EXPECT_EQ(r.outcome.error, HttpError::kProxy) << HttpErrorName(r.outcome.error);
  EXPECT_FALSE(r.outcome.responded);
  EXPECT_EQ(r.outcome.status, 0) << "the proxy's 403 is not the origin's answer";
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(headers.view(), "");
  std::vector<xt::test::RecordedRequest> connects = Hostile().ConnectRequests();
  ASSERT_EQ(connects.size(), before + 1);
  EXPECT_EQ(connects.back().requestLine, "CONNECT localhost:1 HTTP/1.1");
  EXPECT_EQ(connects.back().HeaderNames(), (std::vector<std::string>{"Host", "User-Agent"}));
}

}  // namespace
