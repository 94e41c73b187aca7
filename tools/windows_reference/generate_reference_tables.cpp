// Measures the Windows text routines that the posix backend reproduces and writes what it measured as data files.
//
// Built for i686 Windows and run under Wine by tools/windows_reference/generate.sh, which explains how to re-run it.
// It writes three files:
//
//   codepage936_table.bin   every conversion of MultiByteToWideChar / WideCharToMultiByte with code page 936 and
//                           no flags: each single byte, each lead byte followed by each byte 0x00-0xFF, and each
//                           UTF-16 unit 0x0000-0xFFFF. The posix codec is this table; the agreement test checks both
//                           backends against it.
//   wide_text_collation.inc the level weights that LCMapStringW(LCMAP_SORTKEY) gives every ASCII character in the
//                           thread's locale, the table of the posix lstrcmpW / lstrcmpiW.
//   collation_ascii.txt     a set of ASCII strings ranked by the real lstrcmpW and lstrcmpiW, the expectations of
//                           the ordering test on both backends.
//
// The program checks the assumptions the posix code is built on (a pair of bytes gives one unit or the lead's unit
// followed by the trail byte's own; a unit gives one or two bytes; sort keys of ASCII characters have the shape the
// collation code reads) and stops with a message when Windows behaves otherwise.
//
// Table layout (all 16-bit values little-endian):
//   offset 0       "XTCP936\0", then uint32 version 1, then uint32 0 (8 + 8 bytes of header)
//   single[256]    the unit one byte converts to when it stands alone (a lead byte at the end of the text)
//   pair[126][256] the unit that lead 0x81+i followed by byte j converts to, both bytes consumed; 0 when the pair
//                  converts to single[lead] followed by the conversion of byte j on its own (j is not consumed)
//   encode[65536]  the bytes each unit converts to: a value below 0x100 is one byte, otherwise two (high byte first)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, unsigned value) {
  std::fprintf(stderr, "generate_reference_tables: %s (0x%X)\n", what, value);
  std::exit(1);
}

void Put16(std::vector<unsigned char>& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

bool WriteFileBytes(const std::wstring& path, const void* data, std::size_t n) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(data, 1, n, file) == n;
  return std::fclose(file) == 0 && ok;
}

int Decode(const char* bytes, int n, wchar_t* out, int capacity) {
  return MultiByteToWideChar(936, 0, bytes, n, out, capacity);
}

// ---------------------------------------------------------------------------------------------------------------------
// Code page 936
// ---------------------------------------------------------------------------------------------------------------------
std::vector<unsigned char> CodePageTable() {
  std::vector<unsigned char> out;
  for (char c : std::string_view("XTCP936\0", 8)) out.push_back(static_cast<unsigned char>(c));
  for (unsigned v : {1u, 0u}) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
  }

  unsigned single[256];
  for (unsigned b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    wchar_t units[4];
    if (Decode(&in, 1, units, 4) != 1) Fail("a single byte does not give one unit", b);
    single[b] = units[0];
    Put16(out, units[0]);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0; trail < 256; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      wchar_t units[4];
      int n = Decode(in, 2, units, 4);
      if (n == 1) {
        if (units[0] == 0) Fail("a pair gives U+0000, the table's marker", lead << 8 | trail);
        Put16(out, units[0]);
      } else if (n == 2 && units[0] == single[lead] && units[1] == single[trail]) {
        Put16(out, 0);
      } else {
        Fail("a pair gives neither one unit nor the lead's and the trail's own", lead << 8 | trail);
      }
    }
  }
  for (unsigned b = 0; b < 0x80; ++b) {
    // The posix codec copies ASCII runs without the table.
    if (single[b] != b) Fail("an ASCII byte that does not convert to itself", b);
  }
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    wchar_t in = static_cast<wchar_t>(unit);
    unsigned char bytes[8];
    int n = WideCharToMultiByte(936, 0, &in, 1, reinterpret_cast<char*>(bytes), 8, nullptr, nullptr);
    if (unit < 0x80 && (n != 1 || bytes[0] != unit)) Fail("an ASCII unit that does not convert to itself", unit);
    if (n == 1) {
      Put16(out, bytes[0]);
    } else if (n == 2 && bytes[0] >= 0x81) {
      Put16(out, static_cast<unsigned>(bytes[0]) << 8 | bytes[1]);
    } else {
      Fail("a unit gives neither one byte nor a lead and a trail byte", unit);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------------
// Collation weights of the ASCII characters
// ---------------------------------------------------------------------------------------------------------------------
struct Weights {
  unsigned primary = 0;  // script byte << 8 | weight byte; 0 when the character has none (a special character)
  bool upper = false;    // case weight 0x12 instead of the default
  unsigned special = 0;  // weight at the special level; 0 when the character has a primary weight
};

Weights SortWeights(wchar_t c) {
  unsigned char key[64];
  wchar_t text[1] = {c};
  int n = LCMapStringW(GetThreadLocale(), LCMAP_SORTKEY, text, 1, reinterpret_cast<LPWSTR>(key), sizeof key);
  // Expected: [primary: 0 or 2 bytes] 01 [diacritic: none] 01 [case: none or 12] 01 [none] 01 [special] 00
  // where special is none, or FF FF w 12 (position 0, weight w).
  std::vector<std::vector<unsigned char>> sections(1);
  int k = 0;
  for (; k < n && sections.size() < 5; ++k) {
    if (key[k] == 0x01) {
      sections.emplace_back();
    } else {
      sections.back().push_back(key[k]);
    }
  }
  if (sections.size() != 5) Fail("a sort key without its five levels", c);
  std::vector<unsigned char>& special = sections[4];
  for (; k < n; ++k) special.push_back(key[k]);
  if (special.empty() || special.back() != 0x00) Fail("a sort key without its terminator", c);
  special.pop_back();
  Weights w;
  if (sections[0].size() == 2) {
    w.primary = static_cast<unsigned>(sections[0][0]) << 8 | sections[0][1];
  } else if (!sections[0].empty()) {
    Fail("a primary weight that is not two bytes", c);
  }
  if (!sections[1].empty() || !sections[3].empty()) Fail("an ASCII character with a diacritic or extra weight", c);
  if (sections[2].size() == 1 && sections[2][0] == 0x12) {
    w.upper = true;
  } else if (!sections[2].empty()) {
    Fail("a case weight other than 12", c);
  }
  if (special.size() == 4 && special[0] == 0xFF && special[1] == 0xFF && special[3] == 0x12 && w.primary == 0) {
    w.special = special[2];
  } else if (!special.empty() || w.primary == 0) {
    Fail("a special weight of another shape", c);
  }
  return w;
}

std::string CollationInclude() {
  std::string out =
      "// Generated by tools/windows_reference/generate_reference_tables.cpp under Wine from LCMapStringW(LCMAP_SORTKEY)\n"
      "// in the default locale; do not edit. One row per ASCII unit 0x00-0x7F: {primary weight, uppercase, special\n"
      "// weight}. A character with a primary weight of 0 is ordered only at the special level.\n";
  char line[96];
  std::snprintf(line, sizeof line, "// Locale 0x%04lX.\n", static_cast<unsigned long>(GetThreadLocale()));
  out += line;
  out += "{0x0000, 0, 0x00},  // U+0000 (the terminator)\n";
  for (unsigned c = 1; c < 0x80; ++c) {
    Weights w = SortWeights(static_cast<wchar_t>(c));
    char shown[8];
    if (c > 0x20 && c < 0x7F && c != '\\') {
      std::snprintf(shown, sizeof shown, "'%c'", static_cast<char>(c));
    } else {
      std::snprintf(shown, sizeof shown, "U+%04X", c);
    }
    std::snprintf(line, sizeof line, "{0x%04X, %d, 0x%02X},  // %s\n", w.primary, w.upper ? 1 : 0, w.special, shown);
    out += line;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------------
// Ranked ASCII strings
// ---------------------------------------------------------------------------------------------------------------------
std::vector<std::wstring> CollationStrings() {
  std::vector<std::wstring> set;
  set.push_back(L"");
  for (wchar_t c = 1; c < 0x80; ++c) set.push_back(std::wstring(1, c));
  // Every pair over an alphabet with a member of each kind of character: controls, blanks, punctuation, symbols,
  // digits, letters of both cases, the hyphen and the apostrophe.
  const std::wstring pairs = std::wstring(L"\x01\x08\x09\x0D\x0E\x1F\x7F") +
                             L" !\"#'*+,-./019:;<=@ABZ[\\^_`abz{|~";
  for (wchar_t a : pairs) {
    for (wchar_t b : pairs) set.push_back(std::wstring{a, b});
  }
  const std::wstring triples = std::wstring(L"\x01") + L"aAbBe-'09 _";
  for (wchar_t a : triples) {
    for (wchar_t b : triples) {
      for (wchar_t c : triples) set.push_back(std::wstring{a, b, c});
    }
  }
  for (const wchar_t* word : {L"co-op", L"coop", L"co'op", L"coo-p", L"-coop", L"coop-", L"co--op", L"Co-op",
                              L"CO-OP", L"ae", L"Ae", L"AE", L"a-e", L"10", L"9", L"09", L"-1", L"1-", L"a b",
                              L"a_b", L"a.b", L"file-10.txt", L"file-9.txt", L"file10.txt", L"File9.txt"}) {
    set.push_back(word);
  }
  // A special weight far from the start of its string.
  set.push_back(std::wstring(300, L'a') + L"-");
  set.push_back(std::wstring(300, L'a') + L"'");
  set.push_back(std::wstring(299, L'a') + L"-a");
  // Deterministic random strings: mostly letters, with digits, hyphens, apostrophes and any ASCII unit.
  uint32_t state = 20240601u;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const std::wstring common = L"aAbBcCzZ09-' ";
  for (int k = 0; k < 2000; ++k) {
    std::wstring s;
    unsigned length = next() % 13;
    for (unsigned j = 0; j < length; ++j) {
      unsigned pick = next() % 8;
      s += pick < 6 ? common[next() % common.size()] : static_cast<wchar_t>(1 + next() % 127);
    }
    set.push_back(s);
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// Ranks of the strings under the comparison: equal strings share a rank, ranks grow with the order.
std::vector<int> Ranks(const std::vector<std::wstring>& set, int (WINAPI* compare)(LPCWSTR, LPCWSTR)) {
  std::vector<std::size_t> order(set.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compare(set[a].c_str(), set[b].c_str()) < 0;
  });
  std::vector<int> rank(set.size());
  int current = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0) {
      int c = compare(set[order[k - 1]].c_str(), set[order[k]].c_str());
      if (c > 0) Fail("the comparison is not a total order", static_cast<unsigned>(k));
      if (c < 0) ++current;
    }
    rank[order[k]] = current;
  }
  return rank;
}

std::string Escaped(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) {
    if (c > 0x20 && c < 0x7F && c != L'\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

std::string CollationExpectations() {
  std::vector<std::wstring> set = CollationStrings();
  std::vector<int> caseRanks = Ranks(set, lstrcmpW);
  std::vector<int> foldRanks = Ranks(set, lstrcmpiW);
  char locale[16];
  std::snprintf(locale, sizeof locale, "0x%04lX", static_cast<unsigned long>(GetThreadLocale()));
  std::string out = std::string("# Generated by tools/windows_reference/generate_reference_tables.cpp under Wine (locale ") +
                    locale +
                    "); do not edit.\n"
                    "# Each line: the rank under lstrcmpW, the rank under lstrcmpiW, the string (\\xNN escapes for\n"
                    "# blanks, controls and the backslash). Equal strings share a rank.\n";
  for (std::size_t k = 0; k < set.size(); ++k) {
    out += std::to_string(caseRanks[k]) + " " + std::to_string(foldRanks[k]) + " " + Escaped(set[k]) + "\n";
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_reference_tables <codepage936_table.bin> <wide_text_collation.inc> "
                         "<collation_ascii.txt>\n");
    return 2;
  }
  std::vector<unsigned char> table = CodePageTable();
  std::string weights = CollationInclude();
  std::string ranks = CollationExpectations();
  if (!WriteFileBytes(argv[1], table.data(), table.size()) ||
      !WriteFileBytes(argv[2], weights.data(), weights.size()) ||
      !WriteFileBytes(argv[3], ranks.data(), ranks.size())) {
    std::fprintf(stderr, "generate_reference_tables: cannot write the output files\n");
    return 1;
  }
  std::printf("code page 936 table: %zu bytes; collation: %zu bytes of weights, %zu bytes of ranked strings\n",
              table.size(), weights.size(), ranks.size());
  return 0;
}
