// The bounds of the process-wide cookie store that both transports share. (What the store sends and keeps is tried
// over the wire in web_request_test.cpp; a server that floods it, in hostile_server_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "platform/http_cookie_store.h"

namespace {

namespace store = xt::platform::detail;

constexpr int64_t kNow = 1700000000;

class CookieStore : public ::testing::Test {
 protected:
  // The other tests of the program put their cookies into the same store; each of these starts from an empty one
  // and leaves it empty.
  void SetUp() override { store::ClearCookieStore(); }
  void TearDown() override { store::ClearCookieStore(); }

  static std::size_t PairsFor(std::string_view host) {
    std::string line = store::CookiesFor(host, "/", false, kNow);
    if (line.empty()) return 0;
    std::size_t pairs = 1;
    for (std::size_t at = line.find("; "); at != std::string::npos; at = line.find("; ", at + 2)) ++pairs;
    return pairs;
  }
};

TEST_F(CookieStore, ADomainKeepsItsNewestCookies) {
  for (int i = 0; i < 1000; ++i) {
    store::StoreCookie("c" + std::to_string(i) + "=v; Path=/", "flood.test", "/", kNow);
  }
  EXPECT_EQ(PairsFor("flood.test"), store::kMaxCookiesPerDomain);
  std::string line = store::CookiesFor("flood.test", "/", false, kNow);
  EXPECT_EQ(line.find("c949=v"), std::string::npos) << "the oldest went first";
  EXPECT_NE(line.find("c950=v"), std::string::npos);
  EXPECT_NE(line.find("c999=v"), std::string::npos);
  EXPECT_EQ(store::StoredCookieCount(), store::kMaxCookiesPerDomain);
}

TEST_F(CookieStore, TheStoreKeepsItsNewestCookies) {
  // Many domains, each within its own bound: the store's bound pushes out the oldest domains' cookies.
  const std::size_t perDomain = 20;
  const std::size_t domains = store::kMaxCookies / perDomain + 10;
  for (std::size_t d = 0; d < domains; ++d) {
    for (std::size_t i = 0; i < perDomain; ++i) {
      store::StoreCookie("c" + std::to_string(i) + "=v", "d" + std::to_string(d) + ".test", "/", kNow);
    }
  }
  EXPECT_EQ(store::StoredCookieCount(), store::kMaxCookies);
  EXPECT_EQ(PairsFor("d0.test"), 0u);
  EXPECT_EQ(PairsFor("d" + std::to_string(domains - 1) + ".test"), perDomain);
}

TEST_F(CookieStore, AnOversizedCookieIsIgnoredAndAReplacedOneKeepsItsPlace) {
  std::string big = "big=" + std::string(store::kMaxCookieBytes, 'x');
  store::StoreCookie(big, "a.test", "/", kNow);
  EXPECT_EQ(store::StoredCookieCount(), 0u);
  std::string fits = "fit=" + std::string(store::kMaxCookieBytes - 4, 'x');
  store::StoreCookie(fits, "a.test", "/", kNow);
  EXPECT_EQ(store::StoredCookieCount(), 1u);

  // A cookie set again counts as old as it was first: a flood of new names pushes it out in its turn.
  store::StoreCookie("keep=1", "b.test", "/", kNow);
  for (std::size_t i = 0; i < store::kMaxCookiesPerDomain - 1; ++i) {
    store::StoreCookie("n" + std::to_string(i) + "=v", "b.test", "/", kNow);
  }
  store::StoreCookie("keep=2", "b.test", "/", kNow);
  EXPECT_NE(store::CookiesFor("b.test", "/", false, kNow).find("keep=2"), std::string::npos);
  store::StoreCookie("new=1", "b.test", "/", kNow);
  EXPECT_EQ(store::CookiesFor("b.test", "/", false, kNow).find("keep="), std::string::npos);
  EXPECT_EQ(PairsFor("b.test"), store::kMaxCookiesPerDomain);
}

TEST_F(CookieStore, ExpiredCookiesGoBeforeLiveOnes) {
  store::StoreCookie("keep=1", "e.test", "/", kNow);  // the oldest, and live
  for (std::size_t i = 0; i + 1 < store::kMaxCookiesPerDomain; ++i) {
    store::StoreCookie("old" + std::to_string(i) + "=v; Max-Age=10", "e.test", "/", kNow);
  }
  // Later, all but the first have expired: the new cookie takes the place of those, not of the live one.
  store::StoreCookie("new=1", "e.test", "/", kNow + 100);
  EXPECT_EQ(store::CookiesFor("e.test", "/", false, kNow + 100), "keep=1; new=1");
}

}  // namespace
