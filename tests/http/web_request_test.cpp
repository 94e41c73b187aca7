// WebRequest against the real local server: what goes on the wire, what comes back, and every way it can fail.
// The same sources run on Linux (libcurl) and under Wine (WinINet); the recorded requests must agree.
//
// Tests that use the process-wide cookie store give their cookies the path of their own route with a "/" after it
// (a path matches every path that begins with it, so "/r/a1" alone would reach "/r/a12"), so that no cookie reaches
// another test's requests; every cookie is a session cookie, so none outlives the program (WinINet keeps persistent
// cookies on disk).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/web_request.h"
#include "platform/tick.h"
#include "tests/support/local_http_server.h"

namespace {

using xt::Bytes;
using xt::Text;
using xt::http::WebRequest;
using xt::http::WebRequestOptions;
using xt::http::WebRequestOutcome;
using xt::platform::HttpError;
using xt::test::LocalHttpServer;
using xt::test::RecordedRequest;
using xt::test::ScriptedResponse;

const std::string kAgent(xt::http::kDefaultUserAgent);

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server().started()) << server().failure(); }
  static LocalHttpServer& server() { return LocalHttpServer::Shared(); }

  // The only request the route received.
  static RecordedRequest Only(const std::string& path) {
    std::vector<RecordedRequest> seen = server().Requests(path);
    EXPECT_EQ(seen.size(), 1u) << path;
    return seen.empty() ? RecordedRequest() : seen.front();
  }
  static std::string Host() { return "127.0.0.1:" + std::to_string(server().port()); }
};

// "Name: value" for every header of a recorded request, in order.
std::vector<std::string> Lines(const RecordedRequest& request) {
  std::vector<std::string> lines;
  for (const auto& header : request.headers) lines.push_back(header.name + ": " + header.value);
  return lines;
}

// A name no earlier run of the program used (cookie names).
std::string Unique(std::string_view stem) {
  static const std::string run = std::to_string(xt::platform::TickCountMs());
  static int counter = 0;
  return std::string(stem) + run + "x" + std::to_string(++counter);
}

// ---------------------------------------------------------------------------------------------------------------------
// What goes on the wire
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(WebRequestTest, GetSendsHostAgentThenTheCallersLines) {
  std::string path = server().Route({.body = "hello"});
  Text headers;
  Bytes body = WebRequest(server().Url(path), {.extraHeaders = "referer: x", .returnedHeaders = &headers});
  EXPECT_EQ(body.view(), "hello");
  RecordedRequest seen = Only(path);
  EXPECT_EQ(seen.requestLine, "GET " + path + " HTTP/1.1");
  // The referer line is normalised, no Referer is added since one is present, no Content-Type for a GET.
  EXPECT_EQ(Lines(seen), (std::vector<std::string>{"Host: " + Host(), "User-Agent: " + kAgent, "Referer: x",
                                                   "Accept: */*", "Accept-Language: zh-cn"}));
  EXPECT_EQ(headers.view(), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
}

TEST_F(WebRequestTest, PostCompletesTheDefaultHeaders) {
  std::string path = server().Route({.status = 201});
  std::string url = server().Url(path);
  Bytes bodyBytes;
  WebRequest(url, {.method = 1, .bodyText = "a=1&b=2", .bodyBytes = &bodyBytes});
  RecordedRequest seen = Only(path);
  EXPECT_EQ(seen.requestLine, "POST " + path + " HTTP/1.1");
  EXPECT_EQ(Lines(seen),
            (std::vector<std::string>{"Host: " + Host(), "Content-Length: 7", "User-Agent: " + kAgent, "Accept: */*",
                                      "Referer: " + url, "Accept-Language: zh-cn",
                                      "Content-Type: application/x-www-form-urlencoded"}));
  EXPECT_EQ(seen.body, "a=1&b=2");
  EXPECT_EQ(bodyBytes.view(), "a=1&b=2") << "an empty bodyBytes is replaced by bodyText's bytes";
}

TEST_F(WebRequestTest, MethodsAndTheirBodies) {
  struct Case {
    int32_t method;
    std::string verb;
    bool sendsBody;
  } cases[] = {
      {0, "GET", false},   {1, "POST", true},     {2, "HEAD", false}, {3, "PUT", true},   {4, "OPTIONS", true},
      {5, "DELETE", true}, {6, "TRACE", true},    {7, "CONNECT", true}, {9, "GET", false}, {-1, "GET", false},
  };
  for (const Case& c : cases) {
    std::string path = server().Route({.body = "answer"});
    Bytes body = WebRequest(server().Url(path), {.method = c.method, .bodyText = "payload", .completeHeaders = false});
    RecordedRequest seen = Only(path);
    EXPECT_EQ(seen.method, c.verb) << c.method;
    EXPECT_EQ(seen.body, c.sendsBody ? "payload" : "") << c.verb;
    // Every verb but GET carries a Content-Length, HEAD one of 0.
    EXPECT_EQ(seen.Header("Content-Length"), c.verb == "GET" ? "" : (c.sendsBody ? "7" : "0")) << c.verb;
    EXPECT_EQ(seen.HasHeader("Content-Length"), c.verb != "GET") << c.verb;
    EXPECT_EQ(body.view(), c.verb == "HEAD" ? "" : "answer") << c.verb;
  }
}

TEST_F(WebRequestTest, BodyBytesWinOverBodyTextAndGetLeavesThemAlone) {
  std::string path = server().Route({});
  Bytes bytes(std::string_view("a\0b", 3));
  WebRequest(server().Url(path), {.method = 3, .bodyText = "ignored", .bodyBytes = &bytes});
  EXPECT_EQ(Only(path).body, std::string_view("a\0b", 3));
  EXPECT_EQ(bytes.view(), std::string_view("a\0b", 3));

  std::string getPath = server().Route({});
  Bytes untouched;
  WebRequest(server().Url(getPath), {.method = 0, .bodyText = "x", .bodyBytes = &untouched});
  EXPECT_TRUE(untouched.empty());
  EXPECT_EQ(Only(getPath).body, "");
}

TEST_F(WebRequestTest, HeaderTextRules) {
  struct Case {
    std::string extraHeaders;
    bool normalise;
    std::vector<std::string> expected;  // after Host and User-Agent
  } cases[] = {
      // A leading CR LF is ignored and a line without ":" dropped, whether names are normalised or not.
      {"\r\nx-a: 1\r\nnocolon\r\nX-B: 2", true, {"X-A: 1", "X-B: 2"}},
      {"\r\nx-a: 1\r\nnocolon\r\nX-B: 2", false, {"x-a: 1", "X-B: 2"}},
      // A second line of one name replaces the first and goes to the end.
      {"X-A: 1\r\nX-B: 2\r\nx-a: 3", false, {"X-B: 2", "x-a: 3"}},
      {"X-F:   spaced  ", false, {"X-F: spaced"}},
      {"accept: text/html\r\n\r\n", true, {"Accept: text/html"}},
  };
  for (const Case& c : cases) {
    std::string path = server().Route({});
    WebRequest(server().Url(path),
               {.extraHeaders = c.extraHeaders, .completeHeaders = false, .normaliseHeaderNames = c.normalise});
    std::vector<std::string> expected = {"Host: " + Host(), "User-Agent: " + kAgent};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Lines(Only(path)), expected) << c.extraHeaders;
  }
}

TEST_F(WebRequestTest, UserAgentComesFromTheFirstUserAgentLine) {
  struct Case {
    std::string extraHeaders;
    std::string agent;
  } cases[] = {
      {"User-Agent: custom/1", "custom/1"},
      {"Accept: */*\r\nuser-agent:   spaced out  ", "spaced out"},
      {"X-User-Agent: a", kAgent},                      // another header's name only contains it
      {"Referer: r\r\nX-User-Agent: a\r\nUser-Agent: b", "b"},
  };
  for (const Case& c : cases) {
    std::string path = server().Route({});
    WebRequest(server().Url(path), {.extraHeaders = c.extraHeaders});
    EXPECT_EQ(Only(path).Header("User-Agent"), c.agent) << c.extraHeaders;
  }
}

TEST_F(WebRequestTest, UrlsWithoutSchemeAndWithUrlsInTheQuery) {
  std::string path = server().Route({.body = "ok"});
  std::string url = Host() + path + "?u=http://localhost:1/elsewhere";
  EXPECT_EQ(WebRequest(url).view(), "ok");
  EXPECT_EQ(Only(path).target, path + "?u=http://localhost:1/elsewhere");

  // A query right after the host keeps the host and goes out as "/?q".
  std::string marker = Unique("q");
  WebRequest("http://" + Host() + "?q=" + marker);
  bool seen = false;
  for (const RecordedRequest& r : server().SpecialRequests("_unrouted")) seen = seen || r.target == "/?q=" + marker;
  EXPECT_TRUE(seen);

  std::string spaced = server().Route({});
  WebRequest(server().Url(spaced + "/a b"));
  EXPECT_EQ(Only(spaced).target, spaced + "/a%20b");
}

TEST_F(WebRequestTest, TheTargetGoesOutAlikeOnBothBuilds) {
  struct Case {
    std::string suffix, sent;
  } cases[] = {
      // Bytes above 0x7E are percent-encoded (WinINet would send them raw), what is encoded already stays.
      {"/\xe4\xb8\xad?q=\xd0\xc7", "/%E4%B8%AD?q=%D0%C7"},
      {"/a%20b?c=%25", "/a%20b?c=%25"},
      // The fragment stays with the caller.
      {"/p?a=1#frag", "/p?a=1"},
      {"/p#a?b", "/p"},
  };
  for (const Case& c : cases) {
    std::string path = server().Route({});
    WebRequestOutcome outcome;
    WebRequest(server().Url(path + c.suffix), {.outcome = &outcome});
    EXPECT_TRUE(outcome.complete) << c.suffix << ": " << xt::platform::HttpErrorName(outcome.error);
    EXPECT_EQ(Only(path).target, path + c.sent) << c.suffix;
  }
}

TEST_F(WebRequestTest, AnEmptyUserAgentLineMeansTheDefaultAndAHostLineComesFirst) {
  struct Case {
    std::string extraHeaders;
    std::vector<std::string> lines;  // %h: the server's authority
  } cases[] = {
      {"User-Agent:", {"Host: %h", "User-Agent: " + kAgent}},
      {"user-agent:   \r\nX-A: 1", {"Host: %h", "User-Agent: " + kAgent, "X-A: 1"}},
      // A caller's Host line takes the place of the transport's own.
      {"X-A: 1\r\nHost: custom.test", {"Host: custom.test", "User-Agent: " + kAgent, "X-A: 1"}},
  };
  for (const Case& c : cases) {
    std::string path = server().Route({});
    WebRequest(server().Url(path), {.extraHeaders = c.extraHeaders, .completeHeaders = false});
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      std::size_t at = line.find("%h");
      if (at != std::string::npos) line.replace(at, 2, Host());
      expected.push_back(line);
    }
    EXPECT_EQ(Lines(Only(path)), expected) << c.extraHeaders;
  }
}

TEST_F(WebRequestTest, OtherSchemesAndUserInformationAreRefusedBeforeAnythingIsSent) {
  std::string port = std::to_string(server().port());
  std::string path = server().Route({.body = "never"});
  struct Case {
    std::string url;
    HttpError error;
  } cases[] = {
      {"ftp://127.0.0.1:" + port + path, HttpError::kUnsupportedScheme},
      {"FTP://127.0.0.1:" + port + path, HttpError::kUnsupportedScheme},
      {"file:///etc/passwd", HttpError::kUnsupportedScheme},
      {"javascript:alert(1)", HttpError::kUnsupportedScheme},
      // Read as RFC 3986 reads it, this would go to 198.51.100.7; read as a port, to 127.0.0.1. Neither happens.
      {"http://127.0.0.1:" + port + "@198.51.100.7" + path, HttpError::kInvalidUrl},
      {"http://user:secret@127.0.0.1:" + port + path, HttpError::kInvalidUrl},
      {"http://127.0.0.1:99999" + path, HttpError::kInvalidUrl},
  };
  std::size_t before = server().AllRequests().size();
  for (const Case& c : cases) {
    Text headers("keep"), returned("keep"), jar("a=1");
    WebRequestOutcome outcome;
    Bytes body = WebRequest(c.url, {.cookies = &jar, .returnedCookies = &returned, .returnedHeaders = &headers,
                                    .outcome = &outcome});
    EXPECT_EQ(outcome.error, c.error) << c.url << ": " << xt::platform::HttpErrorName(outcome.error);
    EXPECT_FALSE(outcome.opened) << c.url;
    EXPECT_TRUE(body.empty()) << c.url;
    EXPECT_EQ(headers.view(), "keep") << c.url;
    EXPECT_EQ(returned.view(), "keep") << c.url;
    EXPECT_EQ(jar.view(), "a=1") << c.url;
  }
  EXPECT_EQ(server().AllRequests().size(), before) << "nothing reached the server";
}

// ---------------------------------------------------------------------------------------------------------------------
// What comes back
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(WebRequestTest, BodiesOfEveryShape) {
  std::string mb(1 << 20, '\0');
  for (std::size_t i = 0; i < mb.size(); ++i) mb[i] = static_cast<char>(i * 7 + i / 251);
  struct Case {
    std::string name;
    ScriptedResponse response;
    std::string expected;
  } cases[] = {
      {"a megabyte with every byte value", {.body = mb}, mb},
      {"chunked", {.body = "0123456789", .repeat = 10000, .chunked = true, .chunkSize = 777}, ""},
      {"ended by the connection closing", {.body = "abc", .repeat = 5000, .contentLength = false}, ""},
      {"empty", {.status = 204}, ""},
      {"slow to answer and slow to send", {.body = "slow", .repeat = 4, .chunked = true, .chunkSize = 4,
                                           .delayMs = 1200, .bodyDelayMs = 200}, "slowslowslowslow"},
  };
  cases[1].expected.reserve(100000);
  for (int i = 0; i < 10000; ++i) cases[1].expected += "0123456789";
  for (int i = 0; i < 5000; ++i) cases[2].expected += "abc";
  for (const Case& c : cases) {
    std::string path = server().Route(c.response);
    WebRequestOutcome outcome;
    Bytes body = WebRequest(server().Url(path), {.outcome = &outcome});
    EXPECT_EQ(body.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(body.view() == c.expected) << c.name;
    EXPECT_TRUE(outcome.complete) << c.name;
    EXPECT_EQ(outcome.error, HttpError::kNone) << c.name << ": " << xt::platform::HttpErrorName(outcome.error);
    EXPECT_EQ(outcome.status, c.response.status) << c.name;
  }
}

TEST_F(WebRequestTest, AConnectionResetMidBodyIsKnownToTheCaller) {
  for (bool chunked : {false, true}) {
    std::string path = server().Route({.body = "0123456789", .repeat = 10000, .chunked = chunked, .resetAfter = 50000});
    WebRequestOutcome outcome;
    Text headers;
    Bytes body = WebRequest(server().Url(path), {.returnedHeaders = &headers, .outcome = &outcome});
    EXPECT_LT(body.size(), 100000u) << chunked;
    EXPECT_FALSE(outcome.complete) << chunked;
    EXPECT_EQ(outcome.error, HttpError::kConnectionLost) << xt::platform::HttpErrorName(outcome.error);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(headers.view().substr(0, 17), "HTTP/1.1 200 OK\r\n") << "the headers are still returned";
    for (std::size_t i = 0; i < body.size(); i += 997) ASSERT_EQ(body.data()[i], '0' + i % 10) << i;
  }
}

TEST_F(WebRequestTest, ReturnedHeadersLongerThanTheBufferAreWhole) {
  ScriptedResponse response{.body = "hi"};
  for (int i = 0; i < 8; ++i) response.headers.push_back({"X-Big" + std::to_string(i), std::string(900, 'a' + i)});
  response.headers.push_back({"Set-Cookie", "big1=1; Path=/nowhere"});
  response.headers.push_back({"Set-Cookie", "big2=2; Path=/nowhere"});
  std::string path = server().Route(response);
  Text headers, cookies;
  Text jar;
  WebRequest(server().Url(path), {.cookies = &jar, .returnedCookies = &cookies, .returnedHeaders = &headers});
  EXPECT_GT(headers.size(), 7000u);
  EXPECT_EQ(headers.view().substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(headers.view().substr(headers.size() - 4), "\r\n\r\n");
  EXPECT_NE(headers.view().find("X-Big7: " + std::string(900, 'h') + "\r\n"), std::string_view::npos);
  EXPECT_EQ(cookies.view(), "big1=1; big2=2");
}

TEST_F(WebRequestTest, TheJarIsSentLastAndMergedWithWhatTheResponseSets) {
  std::string path = server().Route({.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}}});
  Text jar("a=0; c=3");
  Text returned;
  WebRequest(server().Url(path), {.cookies = &jar, .returnedCookies = &returned});
  std::vector<std::string> lines = Lines(Only(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cookie: a=0; c=3");
  EXPECT_EQ(returned.view(), "a=1; b=2; c=3");
  EXPECT_EQ(jar.view(), "a=1; b=2; c=3");

  // Without merging the returned cookies are the response's own, and the jar stays.
  std::string plain = server().Route({.headers = {{"Set-Cookie", "x=9"}}});
  Text kept("k=1");
  WebRequest(server().Url(plain), {.cookies = &kept, .returnedCookies = &returned, .mergeCookies = false});
  EXPECT_EQ(returned.view(), "x=9");
  EXPECT_EQ(kept.view(), "k=1");

  // A jar that holds "Cookie:" goes out as it is.
  std::string literal = server().Route({});
  Text line("Cookie: z=26");
  WebRequest(server().Url(literal), {.cookies = &line});
  EXPECT_EQ(Only(literal).Header("Cookie"), "z=26");
}

TEST_F(WebRequestTest, TheProcessWideStoreServesRequestsWithoutAJar) {
  std::string route = server().Route({});
  std::string path = route + "/in";
  std::string name = Unique("s");
  std::string setter = server().Route({.headers = {{"Set-Cookie", name + "=1; Path=" + route + "/"}}});
  WebRequest(server().Url(setter));
  WebRequest(server().Url(path));  // the store sends it
  Text emptyJar;
  Text returned;
  WebRequest(server().Url(path), {.cookies = &emptyJar, .returnedCookies = &returned});  // given but empty: off
  std::vector<RecordedRequest> seen = server().Requests(route);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("Cookie"), name + "=1");
  EXPECT_FALSE(seen[1].HasHeader("Cookie"));

  // A response to a request with a jar does not reach the store.
  std::string other = Unique("n");
  std::string jarSetter = server().Route({.headers = {{"Set-Cookie", other + "=1; Path=" + route + "/"}}});
  Text jar;
  WebRequest(server().Url(jarSetter), {.cookies = &jar, .returnedCookies = &returned});
  EXPECT_EQ(returned.view(), other + "=1") << "merged with the empty jar";
  EXPECT_EQ(jar.view(), other + "=1");
  WebRequest(server().Url(path));
  seen = server().Requests(route);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].Header("Cookie"), name + "=1");

  // An expiry in the past deletes the cookie.
  std::string deleter = server().Route(
      {.headers = {{"Set-Cookie", name + "=gone; Path=" + route + "/; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}}});
  WebRequest(server().Url(deleter));
  WebRequest(server().Url(path));
  seen = server().Requests(route);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[3].HasHeader("Cookie"));
}

TEST_F(WebRequestTest, ACookieWithoutPathBelongsToThePathThatSetIt) {
  std::string name = Unique("p");
  std::string setter = server().Route({.headers = {{"Set-Cookie", name + "=1"}}});
  WebRequest(server().Url(setter + "/dir/page"));
  WebRequest(server().Url(setter + "/dir/page/deeper"));  // the path begins with the cookie's: sent
  WebRequest(server().Url(setter + "/dir/"));             // the directory only: not sent
  std::vector<RecordedRequest> seen = server().Requests(setter);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].HasHeader("Cookie"));
  EXPECT_EQ(seen[1].Header("Cookie"), name + "=1");
  EXPECT_FALSE(seen[2].HasHeader("Cookie"));
}

// ---------------------------------------------------------------------------------------------------------------------
// Redirects
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(WebRequestTest, RedirectsChangeTheMethodAsWinInetDoes) {
  struct Case {
    int32_t method;
    int status;
    std::string verb;  // at the final route
    bool keepsBody;
  } cases[] = {
      {1, 301, "GET", false},  {1, 302, "GET", false},  {1, 303, "GET", false},  {1, 307, "POST", true},
      {1, 308, "POST", true},  {3, 301, "GET", false},  {3, 302, "GET", false},  {3, 303, "GET", false},
      {3, 307, "PUT", true},   {3, 308, "PUT", true},   {5, 302, "GET", false},  {5, 307, "DELETE", true},
      {2, 301, "HEAD", false}, {2, 303, "HEAD", false}, {2, 308, "HEAD", false}, {0, 301, "GET", false},
      {0, 303, "GET", false},  {0, 307, "GET", false},  {0, 308, "GET", false},
  };
  for (const Case& c : cases) {
    std::string target = server().Route({.body = "final"});
    std::string start = server().Route({.status = c.status, .headers = {{"Location", target}}, .body = "redirect"});
    WebRequestOutcome outcome;
    Bytes body =
        WebRequest(server().Url(start), {.method = c.method, .bodyText = "payload", .outcome = &outcome});
    RecordedRequest seen = Only(target);
    std::string label = std::to_string(c.method) + " after " + std::to_string(c.status);
    EXPECT_EQ(seen.method, c.verb) << label;
    EXPECT_EQ(seen.body, c.keepsBody ? "payload" : "") << label;
    EXPECT_EQ(seen.HasHeader("Content-Length"), c.verb != "GET") << label;
    EXPECT_EQ(body.view(), c.verb == "HEAD" ? "" : "final") << label;
    EXPECT_EQ(outcome.redirects, 1) << label;
    EXPECT_EQ(outcome.status, 200) << label;
    EXPECT_EQ(seen.Header("Referer"), server().Url(start)) << "the caller's lines go along: " << label;
  }
}

TEST_F(WebRequestTest, NoRedirectReturnsTheRedirectItself) {
  std::string target = server().Route({.body = "final"});
  std::string start = server().Route({.status = 302, .headers = {{"Location", target}}, .body = "redirect"});
  Text headers;
  Bytes body = WebRequest(server().Url(start), {.returnedHeaders = &headers, .noRedirect = true});
  EXPECT_EQ(body.view(), "redirect");
  EXPECT_EQ(headers.view().substr(0, 22), "HTTP/1.1 302 Found\r\nLo");
  EXPECT_TRUE(server().Requests(target).empty());
}

TEST_F(WebRequestTest, RedirectChainsResolveEveryFormOfLocation) {
  std::string last = server().Route({.body = "end"});
  std::string fourth = server().Route({.status = 307, .headers = {{"Location", last.substr(3) + "?from=relative"}}});
  std::string third = server().Route({.status = 303, .headers = {{"Location", fourth + "?x=1"}}});
  std::string second =
      server().Route({.status = 302, .headers = {{"Location", "//" + Host() + third}}});
  std::string first = server().Route({.status = 301, .headers = {{"Location", server().Url(second)}}});
  Text headers;
  WebRequestOutcome outcome;
  Bytes body = WebRequest(server().Url(first), {.returnedHeaders = &headers, .outcome = &outcome});
  EXPECT_EQ(body.view(), "end");
  EXPECT_EQ(outcome.redirects, 4);
  EXPECT_EQ(Only(last).target, last + "?from=relative");
  EXPECT_EQ(Only(fourth).target, fourth + "?x=1");
  EXPECT_EQ(headers.view(), "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n") << "only the final answer's headers";
}

TEST_F(WebRequestTest, TheJarsCookieDoesNotFollowARedirectToAnotherOrigin) {
  struct Case {
    std::string name;
    std::string location;  // %s: the final route's path
    bool keepsCookie;
  } cases[] = {
      {"same origin", "http://127.0.0.1:" + std::to_string(server().port()) + "%s", true},
      {"another host", "http://localhost:" + std::to_string(server().port()) + "%s", false},
      {"another scheme and port", "https://localhost:" + std::to_string(server().tlsPort()) + "%s", false},
  };
  for (const Case& c : cases) {
    std::string target = server().Route({.body = "final"});
    std::string location = c.location;
    location.replace(location.find("%s"), 2, target);
    std::string start = server().Route({.status = 302, .headers = {{"Location", location}}});
    Text jar("secret=1");
    Bytes body = WebRequest(server().Url(start), {.cookies = &jar});
    EXPECT_EQ(body.view(), "final") << c.name;
    EXPECT_EQ(Only(start).Header("Cookie"), "secret=1") << c.name;
    EXPECT_EQ(Only(target).HasHeader("Cookie"), c.keepsCookie) << c.name;
  }
}

TEST_F(WebRequestTest, RedirectsBetweenHttpAndHttpsAreFollowed) {
  std::string plainEnd = server().Route({.body = "plain"});
  std::string fromSecure = server().Route({.status = 302, .headers = {{"Location", server().Url(plainEnd)}}});
  EXPECT_EQ(WebRequest(server().TlsUrl(fromSecure)).view(), "plain");
  std::string secureEnd = server().Route({.body = "secure"});
  std::string fromPlain = server().Route({.status = 301, .headers = {{"Location", server().TlsUrl(secureEnd)}}});
  EXPECT_EQ(WebRequest(server().Url(fromPlain)).view(), "secure");
}

TEST_F(WebRequestTest, StoreKeepsTheCookiesOfIntermediateRedirects) {
  std::string target = server().Route({.body = "final"});
  std::string name = Unique("mid");
  std::string start = server().Route(
      {.status = 302, .headers = {{"Location", target + "/in"}, {"Set-Cookie", name + "=1; Path=" + target + "/"}}});
  WebRequest(server().Url(start));
  EXPECT_EQ(Only(target).Header("Cookie"), name + "=1");
}

TEST_F(WebRequestTest, OnlyHttpAndHttpsLocationsAreFollowed) {
  std::string withUser = "http://user@127.0.0.1:" + std::to_string(server().port()) + server().Route({});
  for (std::string location : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                               std::string("javascript:alert(1)"), withUser}) {
    std::string start = server().Route({.status = 302, .headers = {{"Location", location}}, .body = "stay"});
    WebRequestOutcome outcome;
    EXPECT_EQ(WebRequest(server().Url(start), {.outcome = &outcome}).view(), "stay") << location;
    EXPECT_EQ(outcome.status, 302) << location;
    EXPECT_EQ(outcome.redirects, 0) << location;
  }
}

TEST_F(WebRequestTest, ARedirectLoopEnds) {
  // "?again" resolves to the route itself.
  std::string loop = server().Route({.status = 302, .headers = {{"Location", "?again"}}, .body = "loop"});
  WebRequestOutcome outcome;
  Bytes body = WebRequest(server().Url(loop), {.outcome = &outcome});
  EXPECT_EQ(outcome.redirects, xt::http::kMaxRedirects);
  EXPECT_EQ(outcome.status, 302);
  EXPECT_EQ(body.view(), "loop");
  EXPECT_EQ(server().Requests(loop).size(), static_cast<std::size_t>(xt::http::kMaxRedirects) + 1);
}

// ---------------------------------------------------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(WebRequestTest, ARefusedConnectionIsAFailedSend) {
  Text headers("keep"), returned("keep"), jar("a=1");
  WebRequestOutcome outcome;
  Bytes body = WebRequest("http://127.0.0.1:" + std::to_string(server().refusedPort()) + "/x",
                          {.cookies = &jar, .returnedCookies = &returned, .returnedHeaders = &headers,
                           .outcome = &outcome});
  EXPECT_TRUE(body.empty());
  EXPECT_TRUE(outcome.opened);
  EXPECT_FALSE(outcome.responded);
  EXPECT_EQ(outcome.error, HttpError::kCannotConnect) << xt::platform::HttpErrorName(outcome.error);
  EXPECT_EQ(headers.view(), "") << "replaced: no answer arrived";
  EXPECT_EQ(returned.view(), "a=1") << "the jar merged with no returned cookies";
  EXPECT_EQ(jar.view(), "a=1");
}

TEST_F(WebRequestTest, ARequestThatCannotBeOpenedTouchesNothing) {
  for (std::string url : {std::string("http://127.0.0.1:99999/x"), std::string(""), std::string("http://a b/")}) {
    Text headers("keep"), returned("keep"), jar("a=1");
    Bytes bodyBytes;
    WebRequestOutcome outcome;
    Bytes body = WebRequest(url, {.method = 1, .bodyText = "b", .cookies = &jar, .returnedCookies = &returned,
                                  .returnedHeaders = &headers, .bodyBytes = &bodyBytes, .outcome = &outcome});
    EXPECT_TRUE(body.empty()) << url;
    EXPECT_FALSE(outcome.opened) << url;
    EXPECT_EQ(headers.view(), "keep") << url;
    EXPECT_EQ(returned.view(), "keep") << url;
    EXPECT_EQ(jar.view(), "a=1") << url;
    EXPECT_TRUE(bodyBytes.empty()) << url;
  }
}

TEST_F(WebRequestTest, ServerCertificatesAreVerified) {
  std::string path = server().Route({.body = "secret"});
  WebRequestOutcome outcome;
  EXPECT_EQ(WebRequest(server().TlsUrl(path), {.outcome = &outcome}).view(), "secret");
  EXPECT_EQ(outcome.error, HttpError::kNone) << xt::platform::HttpErrorName(outcome.error);
  EXPECT_EQ(Only(path).Header("Host"), "localhost:" + std::to_string(server().tlsPort()));

  std::string untrusted = server().Route({.body = "secret"});
  Text headers("keep");
  Bytes body = WebRequest(server().UntrustedTlsUrl(untrusted), {.returnedHeaders = &headers, .outcome = &outcome});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(outcome.error, HttpError::kCertificate) << xt::platform::HttpErrorName(outcome.error);
  EXPECT_EQ(headers.view(), "");
  EXPECT_TRUE(server().Requests(untrusted).empty());
}

// ---------------------------------------------------------------------------------------------------------------------
// Proxies
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(WebRequestTest, AnHttpProxyGetsTheAbsoluteUrl) {
  std::string path = server().Route({.body = "proxied"});
  std::string url = "http://localhost:" + std::to_string(server().port()) + path;
  Bytes body = WebRequest(url, {.proxy = "127.0.0.1:" + std::to_string(server().port()), .completeHeaders = false});
  EXPECT_EQ(body.view(), "proxied");
  RecordedRequest seen = Only(path);
  EXPECT_EQ(seen.requestLine, "GET " + url + " HTTP/1.1");
  EXPECT_EQ(Lines(seen), (std::vector<std::string>{"Host: localhost:" + std::to_string(server().port()),
                                                   "User-Agent: " + kAgent}));
}

TEST_F(WebRequestTest, HttpsGoesThroughAnHttpProxyWithConnectThatCarriesHostAndUserAgentOnly) {
  std::size_t before = server().SpecialRequests("_connect").size();
  std::string path = server().Route({.body = "tunnelled"});
  std::string proxy = "127.0.0.1:" + std::to_string(server().port());
  // The second listener: under Wine a pooled direct connection to the first would carry the request instead. Twice:
  // the second request may go through the tunnel the first one left open.
  for (int round = 0; round < 2; ++round) {
    Text jar("secret=1");
    Bytes body = WebRequest(server().SecondTlsUrl(path + "?round=" + std::to_string(round)),
                            {.cookies = &jar, .extraHeaders = "X-Custom: c", .proxy = proxy});
    EXPECT_EQ(body.view(), "tunnelled") << round;
  }
  std::vector<RecordedRequest> connects = server().SpecialRequests("_connect");
  ASSERT_GT(connects.size(), before);
  std::string authority = "localhost:" + std::to_string(server().secondTlsPort());
  for (std::size_t i = before; i < connects.size(); ++i) {
    EXPECT_EQ(connects[i].requestLine, "CONNECT " + authority + " HTTP/1.1");
    EXPECT_EQ(connects[i].Header("Host"), authority);
    EXPECT_EQ(connects[i].Header("User-Agent"), kAgent);
    EXPECT_EQ(connects[i].HeaderNames(), (std::vector<std::string>{"Host", "User-Agent"}))
        << "the jar and the caller's lines are the origin's, never the proxy's";
  }
  std::vector<RecordedRequest> seen = server().Requests(path);
  ASSERT_EQ(seen.size(), 2u);
  for (const RecordedRequest& request : seen) {
    EXPECT_EQ(request.requestLine.substr(0, 4 + path.size()), "GET " + path);
    EXPECT_EQ(Lines(request), (std::vector<std::string>{"Host: " + authority, "User-Agent: " + kAgent,
                                                        "X-Custom: c", "Accept: */*",
                                                        "Referer: " + server().SecondTlsUrl(request.target),
                                                        "Accept-Language: zh-cn", "Cookie: secret=1"}));
  }
}

TEST_F(WebRequestTest, ASocksProxyCarriesTheConnection) {
  std::size_t before = server().SpecialRequests("_socks").size();
  std::string path = server().Route({.body = "socks"});
  Bytes body = WebRequest(server().Url(path),
                          {.proxy = "127.0.0.1:" + std::to_string(server().socksPort()), .socksProxy = true});
  EXPECT_EQ(body.view(), "socks");
  std::vector<RecordedRequest> socks = server().SpecialRequests("_socks");
#if defined(_WIN32)
  if (socks.size() == before) GTEST_SKIP() << "Wine's WinINet ignores SOCKS proxies and connects directly";
#endif
  ASSERT_EQ(socks.size(), before + 1);
  EXPECT_EQ(socks.back().requestLine, "SOCKS4 127.0.0.1:" + std::to_string(server().port()));
}

}  // namespace
