// Work names: the random part stays in range, a base held by a running call or one whose files exist is drawn
// again, a base is free again once its lease ends, and on Windows bases differing only in letter case collide.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "hostapi/voice/work_names.h"
#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace {

using xt::hostapi::voice::PathStyle;
using xt::hostapi::voice::WorkNameLease;
using xt::hostapi::voice::WorkNameRegistry;

// The machine's own path style, for reservations in folders that really exist on disk. The
// letter-case test names its styles itself.
constexpr PathStyle kStyle = xt::hostapi::voice::kNativePathStyle;

// A registry whose random parts come from a script (and 999999 once it runs out).
struct ScriptedRegistry {
  // The lambda keeps `this`, so a ScriptedRegistry must stay where it was built: a copied or moved
  // one would still draw from the old object's script. `registry` is declared last, so the script
  // and the counter exist before it.
  explicit ScriptedRegistry(std::deque<uint32_t> script)
      : draws(std::move(script)), registry([this] {
          ++drawn;
          // Calling front() on an empty deque is undefined, so a test that draws more often than
          // its script expects gets a name starting with 999999 instead.
          if (draws.empty()) return 999999u;
          uint32_t next = draws.front();
          draws.pop_front();
          return next;
        }) {}
  std::deque<uint32_t> draws;
  int drawn = 0;
  WorkNameRegistry registry;
};

TEST(WorkNames, TheRandomPartIsFrom1000To999999) {
  xt::test::TemporaryDirectory folder;
  WorkNameRegistry registry;
  for (int k = 0; k < 2000; ++k) {
    // The lease ends with each pass, so at most one base is held at a time and the count after the
    // loop must be 0.
    WorkNameLease lease = registry.Reserve(kStyle, folder.path(), "a.silk", {".mp3", ".pcm"});
    ASSERT_FALSE(lease.empty());
    // 6 is the length of "a.silk": "4242a.silk" has 10 characters, which leaves the 4 digits.
    std::string digits = lease.name().substr(0, lease.name().size() - 6);
    ASSERT_EQ(lease.name().substr(digits.size()), "a.silk");
    ASSERT_GE(digits.size(), 4u);
    ASSERT_LE(digits.size(), 6u);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    // The name keeps the input's extension and the base drops it: 4242a.silk goes with
    // <folder>/4242a.
    EXPECT_EQ(lease.base(), xt::test::JoinPath(folder.path(), digits + "a"));
  }
  EXPECT_EQ(registry.HeldCount(), 0u);
}

TEST(WorkNames, ScriptedPartsOutsideTheRangeAreClamped) {
  xt::test::TemporaryDirectory folder;
  // 5 lies below the range and becomes 1000; 7000000 lies above it and becomes 999999.
  ScriptedRegistry scripted({5, 7000000});
  EXPECT_EQ(scripted.registry.Reserve(kStyle, folder.path(), "x", {".wav"}).name(), "1000x");
  EXPECT_EQ(scripted.registry.Reserve(kStyle, folder.path(), "x", {".wav"}).name(), "999999x");
}

TEST(WorkNames, ABaseHeldByARunningCallIsDrawnAgain) {
  xt::test::TemporaryDirectory folder;
  // The first call takes one 4242. The second draws 4242 twice, finds it held each time, and
  // settles on 5151: four draws in all.
  ScriptedRegistry scripted({4242, 4242, 4242, 5151});
  WorkNameLease first = scripted.registry.Reserve(kStyle, folder.path(), "voice.silk", {".mp3", ".pcm"});
  WorkNameLease second = scripted.registry.Reserve(kStyle, folder.path(), "voice.silk", {".mp3", ".pcm"});
  EXPECT_EQ(first.name(), "4242voice.silk");
  EXPECT_EQ(second.name(), "5151voice.silk");
  EXPECT_EQ(scripted.drawn, 4);
  EXPECT_EQ(scripted.registry.HeldCount(), 2u);
  // Another input name with the same number is another base.
  ScriptedRegistry other({4242, 4242});
  // A redraw for `b` would find the script used up and show as 999999b.silk.
  WorkNameLease a = other.registry.Reserve(kStyle, folder.path(), "a.silk", {".mp3"});
  WorkNameLease b = other.registry.Reserve(kStyle, folder.path(), "b.silk", {".mp3"});
  EXPECT_EQ(a.name(), "4242a.silk");
  EXPECT_EQ(b.name(), "4242b.silk");
}

TEST(WorkNames, ABaseIsFreeAgainWhenItsLeaseEnds) {
  xt::test::TemporaryDirectory folder;
  // If the first base were still held, the second 4242 would be refused and the name would start
  // with 999999.
  ScriptedRegistry scripted({4242, 4242});
  {
    WorkNameLease first = scripted.registry.Reserve(kStyle, folder.path(), "voice.silk", {".mp3"});
    // The move hands the hold over without adding one, so the count stays at 1 and the end of the
    // block releases it once.
    WorkNameLease moved = std::move(first);
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): a moved-from lease is empty by contract
    EXPECT_EQ(scripted.registry.HeldCount(), 1u);
  }
  EXPECT_EQ(scripted.registry.HeldCount(), 0u);
  EXPECT_EQ(scripted.registry.Reserve(kStyle, folder.path(), "voice.silk", {".mp3"}).name(), "4242voice.silk");
}

TEST(WorkNames, ABaseWhoseFilesExistIsDrawnAgain) {
  struct Case {
    const char* existing;  // a file present in the folder before the reservation
    bool redrawn;
  };
  // Only the base plus a requested extension counts, here 4242voice.mp3 and 4242voice.pcm. The
  // input's own .silk and the bare base do not.
  const Case cases[] = {
      {"4242voice.mp3", true},
      {"4242voice.pcm", true},
      {"4242voice.wav", false},  // not one of this call's files
      {"4242voice.silk", false},
      {"4242voice", false},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that a file from an earlier case cannot cause the redraw.
    xt::test::TemporaryDirectory folder;
    ASSERT_TRUE(xt::platform::WriteWholeFile(folder.File(c.existing), "x", 1));
    ScriptedRegistry scripted({4242, 6161});
    WorkNameLease lease = scripted.registry.Reserve(kStyle, folder.path(), "voice.silk", {".mp3", ".pcm"});
    EXPECT_EQ(lease.name(), c.redrawn ? "6161voice.silk" : "4242voice.silk") << c.existing;
  }
}

TEST(WorkNames, OnWindowsBasesThatDifferOnlyInCaseCollide) {
  xt::test::TemporaryDirectory folder;
  ScriptedRegistry windows({4242, 4242, 7373});
  // The test creates nothing in this folder; the redraw comes from the base that `upper` still
  // holds.
  WorkNameLease upper = windows.registry.Reserve(PathStyle::Windows, "D:\\voice", "A.silk", {".mp3"});
  WorkNameLease lower = windows.registry.Reserve(PathStyle::Windows, "D:\\voice", "a.silk", {".mp3"});
  EXPECT_EQ(upper.name(), "4242A.silk");
  EXPECT_EQ(lower.name(), "7373a.silk");
  // The same two draws under Posix rules: 4242A and 4242a are different bases, so neither is
  // redrawn.
  ScriptedRegistry posix({4242, 4242});
  WorkNameLease upperPosix = posix.registry.Reserve(PathStyle::Posix, folder.path(), "A.silk", {".mp3"});
  WorkNameLease lowerPosix = posix.registry.Reserve(PathStyle::Posix, folder.path(), "a.silk", {".mp3"});
  EXPECT_EQ(upperPosix.name(), "4242A.silk");
  EXPECT_EQ(lowerPosix.name(), "4242a.silk");
}

TEST(WorkNames, AReservationGivesUpWhenEveryDrawIsTaken) {
  xt::test::TemporaryDirectory folder;
  ASSERT_TRUE(xt::platform::WriteWholeFile(folder.File("999999voice.mp3"), "x", 1));
  ScriptedRegistry scripted({});  // every draw is 999999, whose file exists
  WorkNameLease lease = scripted.registry.Reserve(kStyle, folder.path(), "voice.silk", {".mp3"});
  EXPECT_TRUE(lease.empty());
  EXPECT_EQ(lease.base(), "");
  // The fallback draws are counted too, so this pins the exact number of attempts before giving
  // up.
  EXPECT_EQ(scripted.drawn, WorkNameRegistry::kMaxDraws);
  // A reservation that gave up must not leave a base held.
  EXPECT_EQ(scripted.registry.HeldCount(), 0u);
}

}  // namespace
