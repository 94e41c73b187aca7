// The examples of docs/http.md. Each example is a block between "// example: <name>" and "// end" lines; the guide
// shows the same lines (the DocsCodeBlocks test checks that, word for word), and the tests here run them against the
// local server.
#include <gtest/gtest.h>

#include <string>

#include "http/url_encoding.h"
#include "http/web_request.h"
#include "tests/support/hostile_http_server.h"
#include "tests/support/local_http_server.h"

namespace {

xt::test::LocalHttpServer& Server() { return xt::test::LocalHttpServer::Shared(); }

TEST(HttpGuide, AGetAndItsOutcome) {
  ASSERT_TRUE(Server().started()) << Server().failure();
  std::string url = Server().Url(Server().Route({.body = "hello"}));
  bool whole = false;
  // example: get
  xt::http::WebRequestOutcome outcome;
  xt::Bytes body = xt::http::WebRequest(url, {.outcome = &outcome});
  if (outcome.complete && outcome.status == 200) {
    // body holds the whole answer
  } else {
    // outcome.error tells why: xt::platform::HttpErrorName(outcome.error) gives "timeout", "too large", ...
  }
  // end
  whole = outcome.complete && outcome.status == 200;
  EXPECT_TRUE(whole);
  EXPECT_EQ(body.view(), "hello");
}

TEST(HttpGuide, BoundsOfOneRequest) {
  xt::test::HostileHttpServer& hostile = xt::test::HostileHttpServer::Shared();
  ASSERT_TRUE(hostile.started()) << hostile.failure();
  std::string url = hostile.Url("announce?length=268435456&send=67");
  xt::http::WebRequestOutcome outcome;
  // example: bounds
  xt::Bytes picture = xt::http::WebRequest(url, {.connectTimeoutMs = 5000,
                                                 .receiveTimeoutMs = 10000,
                                                 .deadlineMs = 20000,      // the whole request, redirects included
                                                 .maxBodyBytes = 8 << 20,  // 8 MiB at most
                                                 .outcome = &outcome});
  // end
  EXPECT_TRUE(picture.empty());
  EXPECT_EQ(outcome.error, xt::platform::HttpError::kTooLarge) << "announced 256 MiB: refused before reading";
}

TEST(HttpGuide, APostWithAJar) {
  ASSERT_TRUE(Server().started()) << Server().failure();
  std::string path = Server().Route({.headers = {{"Set-Cookie", "session=42; Path=/"}}, .body = "ok"});
  std::string formUrl = Server().Url(path);
  // example: post
  xt::Text jar;  // given, even empty: the process-wide cookie store stays out of this request
  xt::Text headers;
  xt::Bytes answer = xt::http::WebRequest(formUrl, {.method = 1,  // POST
                                                    .bodyText = "name=a&count=2",
                                                    .cookies = &jar,  // receives what the answer sets
                                                    .returnedHeaders = &headers});
  // jar is now "session=42"; send it again with the next request
  // end
  EXPECT_EQ(answer.view(), "ok");
  EXPECT_EQ(jar.view(), "session=42");
  std::vector<xt::test::RecordedRequest> seen = Server().Requests(path);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "name=a&count=2");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(HttpGuide, UrlPieces) {
  // example: url-encoding
  std::string url = "https://example.org/files/" + std::string(xt::http::PercentEncodePathSegment("a/b c").view()) +
                    "?q=" + std::string(xt::http::PercentEncodeQueryComponent("cats & dogs").view());
  // https://example.org/files/a%2Fb%20c?q=cats%20%26%20dogs
  // end
  EXPECT_EQ(url, "https://example.org/files/a%2Fb%20c?q=cats%20%26%20dogs");
}

// Compiled only: it adds to the trusted authorities of the whole process.
[[maybe_unused]] bool TrustOwnAuthority() {
  // example: trust
  bool trusted = xt::http::TrustCertificateAuthority("C:\\certs\\my-ca.pem");  // once, before the requests
  // end
  return trusted;
}

}  // namespace
