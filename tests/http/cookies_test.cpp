// The cookie jar: collecting Set-Cookie lines and merging returned cookies into the jar that was sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/cookies.h"

namespace {

using namespace xt::http;
using xt::Text;

TEST(Cookies, ParseSetCookies) {
  struct Case {
    std::string headers, expected;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n\r\n", "a=1; b=2"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie:a=1\r\n\r\n", ""},                 // no space after the colon
      {"HTTP/1.1 200 OK\r\nset-cookie: a=1\r\n\r\n", ""},               // the name is case-sensitive
      {"HTTP/1.1 200 OK\r\nSET-COOKIE: a=1\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nSet-Cookie:  a=1 ; HttpOnly\r\n\r\n", "a=1"},  // trimmed, attributes dropped
      {"Set-Cookie: a=1 set-cookie:x\r\n", "a=1 x"},                    // every "Set-Cookie:" removed, any case
      {"Set-Cookie: token=abc==; Secure", "token=abc=="},
      {"Set-Cookie: flag", "flag"},
      {"Set-Cookie: ; Path=/", ""},
      {"X-Set-Cookie: a=1\r\nSet-Cookie: b=2", "b=2"},
      {"Set-Cookie: a=1\nSet-Cookie: b=2", "a=1\n b=2"},                 // lines end with CR LF only
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSetCookies(c.headers).view(), c.expected) << c.headers;
}

TEST(Cookies, MergeCookies) {
  struct Case {
    std::string sent, returned, expected;
  } cases[] = {
      {"a=0; c=3", "a=1; b=2", "a=1; b=2; c=3"},
      {"a=0; c=3", "c=deleted", "a=0"},
      {"a=1;", "", "a=1"},                          // a trailing semicolon merges like none
      {"a=1;", "b=2;", "b=2; a=1"},
      {"", "", ""},
      {"", "x=1; x=1", "x=1"},                      // exact repeats dropped
      {"a=1; a=2", "", "a=1"},                      // of several sent pairs with one name only the first
      {"  a=1  ", "", "a=1"},
      {"a=1", "b=deleted; b=2", "b=2; a=1"},
      {"a=1", "a=deleted", ""},                     // deleted: gone, and the sent cookie of that name too
      {"A=1", "a=2", "a=2; A=1"},                   // names are case-sensitive
      {"a = 1", "a=2", "a=2"},                      // names are trimmed
  };
  for (const Case& c : cases) {
    Text sent(c.sent);
    Text merged = MergeCookies(sent, c.returned);
    EXPECT_EQ(merged.view(), c.expected) << c.sent << " + " << c.returned;
    EXPECT_EQ(sent.view(), c.expected) << "the sent jar holds the merged jar";
  }
}

TEST(Cookies, CookieNameAndListHasName) {
  struct Case {
    std::string pair, name;
  } cases[] = {{"a=1", "a"}, {" a =1", "a"}, {"flag", "flag"}, {"=v", ""}, {"a=b=c", "a"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(CookieName(c.pair).view(), c.name) << c.pair;

  std::vector<Text> pairs;
  for (const char* p : {"a=1", "b", " c=3"}) pairs.emplace_back(p);
  EXPECT_TRUE(CookieListHasName(pairs, "a"));
  EXPECT_TRUE(CookieListHasName(pairs, "b"));
  EXPECT_TRUE(CookieListHasName(pairs, "c"));
  EXPECT_FALSE(CookieListHasName(pairs, "A"));
  EXPECT_FALSE(CookieListHasName(pairs, "a=1"));
  EXPECT_FALSE(CookieListHasName({}, "a"));
}

}  // namespace
