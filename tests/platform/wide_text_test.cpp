// The wide-text routines: one table of cases run against the real routines under Wine and against ours on Linux.
// The ordering expectations come from the real lstrcmpW / lstrcmpiW (tests/platform/data/collation_ascii.txt,
// generated under Wine by tools/windows_reference); the number cases were measured under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/wide_text.h"
#include "tests/support/test_paths.h"

namespace {

using namespace xt::platform;

// Reduces a comparison result or a rank difference to -1, 0 or 1, so that the two can be compared
// with each other.
int Sign(int v) { return (v > 0) - (v < 0); }

// Makes a text readable in failure messages. Spaces, backslashes, control characters and all units
// from 0x7F up are written as hex, so u"a b" is shown as "a\x20b" and U+4E2D as "\x4E2D".
std::string Shown(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x21 && c < 0x7F && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return "\"" + out + "\"";
}

// ---------------------------------------------------------------------------------------------------------------------
// Ordering
// ---------------------------------------------------------------------------------------------------------------------
struct Ranked {
  std::u16string text;
  int rank;      // under lstrcmpW
  int foldRank;  // under lstrcmpiW
};

// Reads lines of the form "rank foldRank text", skipping empty lines and those that start with
// '#'. An unreadable file gives an empty list, which Ordering::SetUp turns into a failure.
std::vector<Ranked> LoadRanked() {
  xt::Bytes file;
  std::vector<Ranked> out;
  if (!ReadWholeFile(xt::test::SourcePath("tests/platform/data/collation_ascii.txt"), &file)) return out;
  std::string_view rest = file.view();
  while (!rest.empty()) {
    std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    // A last line without a newline leaves eol at npos; the whole rest is dropped then, which ends
    // the loop.
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (line.empty() || line[0] == '#') continue;
    Ranked r;
    std::size_t a = line.find(' ');
    std::size_t b = line.find(' ', a + 1);
    r.rank = std::stoi(std::string(line.substr(0, a)));
    r.foldRank = std::stoi(std::string(line.substr(a + 1, b - a - 1)));
    // Only the first two spaces separate fields, so the text may contain spaces itself. It may
    // also be empty, which is how the empty string gets its rank.
    std::string_view text = line.substr(b + 1);
    for (std::size_t k = 0; k < text.size(); ++k) {
      // k + 3 is the index of the second hex digit and has to lie inside the text. In "a\x20b" the
      // backslash is at 1 and the digits at 3 and 4; k moves to 4, and the loop's own step goes on
      // to "b" at 5.
      if (text[k] == '\\' && k + 3 < text.size() + 0 && text[k + 1] == 'x') {
        r.text += static_cast<char16_t>(std::stoi(std::string(text.substr(k + 2, 2)), nullptr, 16));
        k += 3;
      } else {
        // Goes through unsigned char so that a byte from 0x80 up is not sign-extended into a unit
        // such as 0xFFE9.
        r.text += static_cast<char16_t>(static_cast<unsigned char>(text[k]));
      }
    }
    out.push_back(r);
  }
  return out;
}

// The table is loaded once and shared by the tests of this fixture, which only read it. SetUp
// checks its size before each test, because a missing file would otherwise leave the loops with
// nothing to compare and let them pass.
class Ordering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ranked_ = new std::vector<Ranked>(LoadRanked()); }
  static void TearDownTestSuite() {
    delete ranked_;
    ranked_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(ranked_->size(), 4000u) << "tests/platform/data/collation_ascii.txt"; }

  // Checks both comparisons of two ranked strings, reporting at most a few failures.
  void Check(const Ranked& a, const Ranked& b, int* failures) {
    int c = Sign(LstrcmpW(a.text.c_str(), b.text.c_str()));
    int ci = Sign(LstrcmpiW(a.text.c_str(), b.text.c_str()));
    // The counter goes up on every mismatch, because the increment runs only after the signs
    // differ, but only the first ten are printed. Callers must still check the count at the end.
    // Two strings of equal rank have to compare as 0.
    if (c != Sign(a.rank - b.rank) && (*failures)++ < 10) {
      ADD_FAILURE() << "lstrcmpW(" << Shown(a.text) << ", " << Shown(b.text) << ") = " << c << ", Windows "
                    << Sign(a.rank - b.rank);
    }
    if (ci != Sign(a.foldRank - b.foldRank) && (*failures)++ < 10) {
      ADD_FAILURE() << "lstrcmpiW(" << Shown(a.text) << ", " << Shown(b.text) << ") = " << ci << ", Windows "
                    << Sign(a.foldRank - b.foldRank);
    }
  }

  static std::vector<Ranked>* ranked_;
};
std::vector<Ranked>* Ordering::ranked_ = nullptr;

TEST_F(Ordering, EveryPairOfSingleAsciiCharacters) {
  std::vector<Ranked> singles;
  for (const Ranked& r : *ranked_) {
    if (r.text.size() <= 1) singles.push_back(r);
  }
  ASSERT_EQ(singles.size(), 128u);  // the empty string and U+0001..U+007F
  int failures = 0;
  // All 128 * 128 ordered pairs, so each pair is compared in both directions and each string with
  // itself.
  for (const Ranked& a : singles) {
    for (const Ranked& b : singles) Check(a, b, &failures);
  }
  EXPECT_EQ(failures, 0);
}

// Neighbours in the expected order decide the whole order of a consistent comparison; random pairs catch an
// inconsistent one.
TEST_F(Ordering, GeneratedStringsInTheOrderOfWindows) {
  for (bool fold : {false, true}) {
    std::vector<const Ranked*> order;
    for (const Ranked& r : *ranked_) order.push_back(&r);
    // Sorts by one of the two ranks. Strings of equal rank end up side by side, where Check
    // expects the comparison to give 0.
    std::stable_sort(order.begin(), order.end(), [fold](const Ranked* a, const Ranked* b) {
      return fold ? a->foldRank < b->foldRank : a->rank < b->rank;
    });
    int failures = 0;
    for (std::size_t k = 1; k < order.size(); ++k) Check(*order[k - 1], *order[k], &failures);
    EXPECT_EQ(failures, 0) << (fold ? "lstrcmpiW" : "lstrcmpW");
  }
  // A fixed seed gives the same random sequence on every run, so a failure can be reproduced.
  std::mt19937 random(42);
  int failures = 0;
  for (int k = 0; k < 100000; ++k) {
    Check((*ranked_)[random() % ranked_->size()], (*ranked_)[random() % ranked_->size()], &failures);
  }
  EXPECT_EQ(failures, 0);
}

// Hyphens and apostrophes count only once the rest is equal: "a-c" follows "ab" because c follows
// b, while "co-op" follows "coop" only by its hyphen. With equal letters the earlier hyphen sorts
// later, hence "ab-" < "a-b" < "-ab". Case is a later tie-break too: "a" < "B", but "ab" < "aB".
// Digits go character by character, so "10" comes before "9".
TEST(OrderingFacts, WordSortOnAscii) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int cmp;   // sign of lstrcmpW(a, b)
    int cmpi;  // sign of lstrcmpiW(a, b)
  } cases[] = {
      {u"ab", u"aB", -1, 0},     {u"aB", u"Ab", -1, 0},   {u"Ab", u"AB", -1, 0},     {u"ab", u"AB", -1, 0},
      {u"10", u"9", -1, -1},     {u"a", u"B", -1, -1},    {u"B", u"a", 1, 1},        {u"ab", u"a-b", -1, -1},
      {u"a-c", u"ab", 1, 1},     {u"co-op", u"coop", 1, 1}, {u"ab-", u"a-b", -1, -1}, {u"a-b", u"-ab", -1, -1},
      {u"a'b", u"a-b", -1, -1},  {u"a-B", u"A-b", -1, 0}, {u"", u"-", -1, -1},       {u"", u"", 0, 0},
      {u"a", u"a", 0, 0},        {u"a b", u"ab", -1, -1}, {u"_", u"a", -1, -1},      {u"9", u"a", -1, -1},
      {u"a", u"\u4E2D", -1, -1}, {u"~", u"\u4E2D", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(LstrcmpW(c.a, c.b)), c.cmp) << Shown(c.a) << " " << Shown(c.b);
    EXPECT_EQ(Sign(LstrcmpiW(c.a, c.b)), c.cmpi) << Shown(c.a) << " " << Shown(c.b);
  }
  // The results are exactly -1, 0 and 1, as lstrcmpW returns them.
  EXPECT_EQ(LstrcmpW(u"a", u"b"), -1);
  EXPECT_EQ(LstrcmpW(u"b", u"a"), 1);
  EXPECT_EQ(LstrcmpiW(u"A", u"a"), 0);
}

TEST(OrderingFacts, NullIsTheEmptyText) {
  EXPECT_EQ(LstrcmpW(nullptr, nullptr), 0);
  EXPECT_EQ(LstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(LstrcmpW(nullptr, u"a"), -1);
  EXPECT_EQ(LstrcmpiW(u"a", nullptr), 1);
  EXPECT_EQ(LstrlenW(nullptr), 0);
  EXPECT_EQ(LstrlenW(u""), 0);
  // Length counts UTF-16 units: U+1F600 takes a surrogate pair, and the x makes three.
  EXPECT_EQ(LstrlenW(u"\U0001F600x"), 3);
}

// ---------------------------------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------------------------------
struct NumberCase {
  const char16_t* text;
  int32_t strToInt;
  bool decimalOk;  // StrToIntExW without flags
  // What the output variable holds after the call; on failure that is still kUntouched. The field
  // hex works the same way.
  int32_t decimal;
  bool hexOk;  // StrToIntExW with STIF_SUPPORT_HEX
  int32_t hex;
  int64_t wtoi64;
};

// Measured under Wine; "untouched" is the sentinel the output starts with.
constexpr int32_t kUntouched = 777;
// Too large numbers wrap instead of saturating: 4294967297 is 2^32 + 1 and gives 1 in 32 bits, and
// 0x7fffffff1 keeps its low 32 bits 0xFFFFFFF1, which is -15. A minus sign is accepted before a
// hex number but has no effect, so "-0x10" gives 16. "0x" without digits is 0 for the decimal
// reader, which stops at the x, but a failure with hex support.
const NumberCase kNumberCases[] = {
    {u"12", 12, true, 12, true, 12, 12},
    {u" 12", 0, true, 12, true, 12, 12},
    {u"\t3", 0, true, 3, true, 3, 3},
    {u"\n3", 0, true, 3, true, 3, 3},
    {u"\r3", 0, false, kUntouched, false, kUntouched, 3},
    {u"+5", 0, true, 5, true, 5, 5},
    {u"-5", -5, true, -5, true, -5, -5},
    {u"--5", 0, false, kUntouched, false, kUntouched, 0},
    {u"- 5", 0, false, kUntouched, false, kUntouched, 0},
    {u"-", 0, false, kUntouched, false, kUntouched, 0},
    {u"", 0, false, kUntouched, false, kUntouched, 0},
    {u"12abc", 12, true, 12, true, 12, 12},
    {u"007", 7, true, 7, true, 7, 7},
    {u"0x10", 0, true, 0, true, 16, 0},
    {u"0X1f", 0, true, 0, true, 31, 0},
    {u"0x", 0, true, 0, false, kUntouched, 0},
    {u"0xG", 0, true, 0, false, kUntouched, 0},
    {u"0x-1", 0, true, 0, false, kUntouched, 0},
    {u"-0x10", 0, true, 0, true, 16, 0},
    {u" 0x10", 0, true, 0, true, 16, 0},
    {u"+0x10", 0, true, 0, true, 16, 0},
    {u"0xFFFFFFFF", 0, true, 0, true, -1, 0},
    {u"0x100000000", 0, true, 0, true, 0, 0},
    {u"0x7fffffff1", 0, true, 0, true, -15, 0},
    {u"2147483647", 2147483647, true, 2147483647, true, 2147483647, 2147483647},
    {u"2147483648", INT32_MIN, true, INT32_MIN, true, INT32_MIN, 2147483648LL},
    {u"-2147483649", 2147483647, true, 2147483647, true, 2147483647, -2147483649LL},
    {u"4294967297", 1, true, 1, true, 1, 4294967297LL},
    {u"99999999999", 1215752191, true, 1215752191, true, 1215752191, 99999999999LL},
    {u"9223372036854775807", -1, true, -1, true, -1, INT64_MAX},
    {u"9223372036854775808", 0, true, 0, true, 0, INT64_MIN},
    {u"-9223372036854775809", -1, true, -1, true, -1, INT64_MAX},
    {u"18446744073709551617", 1, true, 1, true, 1, 1},
    {u"99999999999999999999999", -159383553, true, -159383553, true, -159383553, 200376420520689663LL},
    {u"\u00A05", 0, false, kUntouched, false, kUntouched, 5},
    {u"\u30005", 0, false, kUntouched, false, kUntouched, 5},
    {u"\u06635", 0, false, kUntouched, false, kUntouched, 0},  // an Arabic-Indic digit is no digit
    {u"1e5", 1, true, 1, true, 1, 1},
    {u"+-5", 0, false, kUntouched, false, kUntouched, 0},
};

TEST(Numbers, TableOfForms) {
  for (const NumberCase& c : kNumberCases) {
    std::string shown = Shown(c.text);
    EXPECT_EQ(StrToIntW(c.text), c.strToInt) << "StrToIntW " << shown;
    int32_t value = kUntouched;
    EXPECT_EQ(StrToIntExW(c.text, kStifDefault, &value), c.decimalOk) << "StrToIntExW " << shown;
    EXPECT_EQ(value, c.decimal) << "StrToIntExW " << shown;
    // The sentinel has to be put back: for "0x" the decimal call writes 0, and the hex call after
    // it must be seen to leave the output alone.
    value = kUntouched;
    EXPECT_EQ(StrToIntExW(c.text, kStifSupportHex, &value), c.hexOk) << "StrToIntExW hex " << shown;
    EXPECT_EQ(value, c.hex) << "StrToIntExW hex " << shown;
    EXPECT_EQ(Wtoi64(c.text), c.wtoi64) << "_wtoi64 " << shown;
  }
}

TEST(Numbers, NullTexts) {
  int32_t value = kUntouched;
  EXPECT_EQ(StrToIntW(nullptr), 0);
  EXPECT_FALSE(StrToIntExW(nullptr, kStifSupportHex, &value));
  EXPECT_EQ(value, kUntouched);
  // The text is a valid number here; the missing output alone makes the call fail.
  EXPECT_FALSE(StrToIntExW(u"5", kStifDefault, nullptr));
  EXPECT_EQ(Wtoi64(nullptr), 0);
}

// Every UTF-16 unit in front of "7": which units each reader skips as a blank, takes as a sign or as a digit.
TEST(Numbers, EveryUnitBeforeADigit) {
  // The two lambdas state the expected blanks separately from the routines under test. The first
  // set includes carriage return and Unicode spaces, while StrToIntExW skips just tab, line feed
  // and space.
  auto wtoiBlank = [](char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  auto strToIntBlank = [](char16_t c) { return c == 0x09 || c == 0x0A || c == 0x20; };
  int failures = 0;
  // Starts at 1 because a zero unit would end the text before the 7. The counter is wider than
  // char16_t, which could never reach 0x10000 and would loop forever.
  for (unsigned u = 1; u < 0x10000; ++u) {
    auto c = static_cast<char16_t>(u);
    char16_t text[3] = {c, u'7', 0};
    bool digit = c >= u'0' && c <= u'9';
    // A digit in front becomes the tens place: '3' before '7' reads as 3 * 10 + 7 = 37.
    int64_t asDigits = digit ? (c - u'0') * 10 + 7 : 0;
    int64_t wantWtoi = digit ? asDigits : c == u'-' ? -7 : (c == u'+' || wtoiBlank(c)) ? 7 : 0;
    // StrToIntW accepts neither blanks nor a plus sign, so besides digits only '-' leads to a
    // result other than 0.
    int32_t wantStrToInt = digit ? static_cast<int32_t>(asDigits) : c == u'-' ? -7 : 0;
    bool wantExOk = digit || c == u'-' || c == u'+' || strToIntBlank(c);
    // A refused unit such as 'x' must leave the output at kUntouched, while an accepted blank or
    // plus sign gives 7.
    int32_t wantEx = digit ? static_cast<int32_t>(asDigits) : c == u'-' ? -7 : wantExOk ? 7 : kUntouched;
    int32_t ex = kUntouched;
    bool exOk = StrToIntExW(text, kStifDefault, &ex);
    if ((Wtoi64(text) != wantWtoi || StrToIntW(text) != wantStrToInt || exOk != wantExOk || ex != wantEx) &&
        failures++ < 10) {
      ADD_FAILURE() << "unit " << std::hex << u << ": _wtoi64 " << std::dec << Wtoi64(text) << " StrToIntW "
                    << StrToIntW(text) << " StrToIntExW " << exOk << "/" << ex;
    }
  }
  EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------------------------------
TEST(Search, StrStrW) {
  // An empty needle is never found, unlike with strstr, which returns the haystack. In "aaab" the
  // needle "aab" fails at 0 on its third character, and the search has to go on from 1, not from
  // behind the partial match. Case matters: "B" is not in "ab".
  struct Case {
    const char16_t* haystack;
    const char16_t* needle;
    int at;  // -1: not found
  } cases[] = {
      {u"abc", u"b", 1},     {u"abc", u"abc", 0},  {u"abc", u"abcd", -1}, {u"abc", u"", -1},
      {u"", u"", -1},        {u"", u"a", -1},      {u"aaab", u"aab", 1},  {u"abAB", u"AB", 2},
      {u"ab", u"B", -1},     {u"xx星糖", u"糖", 3}, {u"a\U0001F600b", u"\U0001F600", 1},
  };
  for (const Case& c : cases) {
    const char16_t* found = StrStrW(c.haystack, c.needle);
    // The pointer difference counts UTF-16 units, so each Chinese character in the table counts as
    // one.
    int at = found ? static_cast<int>(found - c.haystack) : -1;
    EXPECT_EQ(at, c.at) << Shown(c.haystack) << " " << Shown(c.needle);
  }
  EXPECT_EQ(StrStrW(nullptr, u"a"), nullptr);
  EXPECT_EQ(StrStrW(u"a", nullptr), nullptr);
}

}  // namespace
