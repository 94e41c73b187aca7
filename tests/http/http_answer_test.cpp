// The checks both transports make of an answer's head, and what goes out on the request line.
#include <gtest/gtest.h>

#include <string>

#include "platform/http_answer.h"

namespace {

using xt::platform::HttpAnswer;
using xt::platform::HttpError;
using xt::platform::HttpErrorName;

TEST(HttpAnswer, StatusLines) {
  struct Case {
    std::string line;
    int32_t status;  // 0: not a valid status line
  } cases[] = {
      {"HTTP/1.1 200 OK", 200},
      {"HTTP/1.0 404 Not Found", 404},
      {"HTTP/1.1 204", 204},          // no reason phrase
      {"HTTP/1.1 200 ", 200},         // an empty one
      {"HTTP/1.1 100 Continue", 100},
      {"HTTP/1.9 599 x", 599},        // a later 1.x is read as 1.1
      {"", 0},
      {"garbage 200", 0},
      {"FOO 200 OK", 0},
      {"http/1.1 200 OK", 0},         // the name is upper case
      {"HTTP/2 200 OK", 0},           // not HTTP/1.x
      {"HTTP/3.7 200 OK", 0},
      {"HTTP/1.1 2000 OK", 0},        // four digits
      {"HTTP/1.1 2x0", 0},
      {"HTTP/1.1 099 x", 0},          // below 100
      {"HTTP/1.1 600 x", 0},          // above 599
      {"HTTP/1.1  200 OK", 0},        // two spaces
      {"HTTP/1.1 200OK", 0},
  };
  for (const Case& c : cases) {
    xt::platform::HttpStatusLine parsed = xt::platform::ParseStatusLine(c.line);
    EXPECT_EQ(parsed.valid ? parsed.status : 0, c.status) << c.line;
    EXPECT_EQ(xt::platform::StatusOfRawHeaders(c.line + "\r\nX: 1\r\n\r\n"), c.status) << c.line;
  }
}

TEST(HttpAnswer, ContentLengths) {
  struct Case {
    std::string value;
    bool valid;
    uint64_t length;
  } cases[] = {
      {"0", true, 0},
      {"67", true, 67},
      {" 12 ", true, 12},
      {"5, 5", true, 5},                                        // a list of equal numbers
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},                      // 2^64: would wrap to 0
      {"99999999999999999999", false, 0},                      // 20 digits: would wrap to a small number
      {"184467440737095516150", false, 0},
      {"5, 6", false, 0},
      {"-1", false, 0},
      {"1e3", false, 0},
      {"", false, 0},
      {"5,", false, 0},
      {"+5", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t length = 12345;
    EXPECT_EQ(xt::platform::ParseContentLength(c.value, &length), c.valid) << c.value;
    if (c.valid) {
      EXPECT_EQ(length, c.length) << c.value;
    }
  }
}

TEST(HttpAnswer, HeadsTakenAndRefused) {
  struct Case {
    const char* what;
    std::string head;
    std::string verb;
    HttpError error;
    HttpAnswer answer;  // when taken
  } cases[] = {
      {"a length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "GET", HttpError::kNone, {200, true, false, true, 5}},
      {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ntransfer-encoding: Chunked\r\n\r\n",
       "GET", HttpError::kNone, {200, true, true, false, 0}},
      {"neither: until the close", "HTTP/1.1 200 OK\r\nX: 1\r\n\r\n", "GET", HttpError::kNone,
       {200, true, false, false, 0}},
      {"HEAD has no body", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", "HEAD", HttpError::kNone,
       {200, false, false, true, 0}},
      {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: junk\r\n\r\n", "GET", HttpError::kNone,
       {204, false, false, true, 0}},
      {"304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", "GET", HttpError::kNone, {304, false, false, true, 0}},
      {"an HTTP/1.0 answer with a header", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", "GET", HttpError::kNone,
       {200, true, false, false, 0}},
      {"a length past 2^64", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", "GET",
       HttpError::kProtocol, {}},
      {"two lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", "GET",
       HttpError::kProtocol, {}},
      {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "GET", HttpError::kProtocol, {}},
      {"no status line", "\r\n", "GET", HttpError::kProtocol, {}},
      {"not HTTP/1.x", "HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\n", "GET", HttpError::kProtocol, {}},
      {"an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", "GET", HttpError::kProtocol, {}},
      {"the form WinINet gives an answer without a status line", "HTTP/1.0 200 OK\r\n\r\n", "GET",
       HttpError::kProtocol, {}},
      {"a head past the bound", "HTTP/1.1 200 OK\r\nX: " + std::string(xt::platform::kMaxAnswerHeaderBytes, 'x') +
                                    "\r\n\r\n", "GET", HttpError::kProtocol, {}},
  };
  for (const Case& c : cases) {
    HttpAnswer answer;
    HttpError error = xt::platform::JudgeAnswerHead(c.head, c.verb, &answer);
    EXPECT_EQ(error, c.error) << c.what << ": " << HttpErrorName(error);
    if (c.error != HttpError::kNone || error != HttpError::kNone) continue;
    EXPECT_EQ(answer.status, c.answer.status) << c.what;
    EXPECT_EQ(answer.hasBody, c.answer.hasBody) << c.what;
    EXPECT_EQ(answer.chunked, c.answer.chunked) << c.what;
    EXPECT_EQ(answer.lengthKnown, c.answer.lengthKnown) << c.what;
    EXPECT_EQ(answer.length, c.answer.length) << c.what;
  }
}

TEST(HttpAnswer, HeaderValues) {
  std::string raw = "HTTP/1.1 302 Found\r\nX-Location: no\r\nlocation:   /a b  \r\nLocation: /second\r\n\r\n";
  EXPECT_EQ(xt::platform::HttpHeaderValue(raw, "Location"), "/a b");
  EXPECT_EQ(xt::platform::HttpHeaderValue(raw, "Missing"), "");
  // The status line is never a header line, and nothing after the blank line is.
  EXPECT_EQ(xt::platform::HttpHeaderValue("HTTP/1.1 200 OK: x\r\n\r\nY: 1\r\n", "HTTP/1.1 200 OK"), "");
  EXPECT_EQ(xt::platform::HttpHeaderValue("HTTP/1.1 200 OK\r\n\r\nY: 1\r\n", "Y"), "");
}

TEST(HttpAnswer, RequestTargetsAndHosts) {
  struct TargetCase {
    std::string target, encoded;
  } targets[] = {
      {"/a b", "/a%20b"},
      {"/p\xe4\xb8\xad?q=\xe6", "/p%E4%B8%AD?q=%E6"},  // bytes above 0x7E: the same on both transports
      {"/already%20encoded%25", "/already%20encoded%25"},
      {"/tab\there\x7f", "/tab%09here%7F"},
      {"?q", "/?q"},
      {"", "/"},
      {"*", "*"},
  };
  for (const TargetCase& c : targets) EXPECT_EQ(xt::platform::EncodeRequestTarget(c.target), c.encoded) << c.target;

  struct HostCase {
    std::string host;
    bool plain;
  } hosts[] = {
      {"example.com", true}, {"127.0.0.1", true}, {"[::1]", true}, {"a_b-c.d", true},
      {"", false}, {"a@b", false}, {"a b", false}, {"a/b", false}, {"[::1", false}, {"\xd0\xc7", false},
  };
  for (const HostCase& c : hosts) EXPECT_EQ(xt::platform::IsPlainHost(c.host), c.plain) << c.host;
}

}  // namespace
