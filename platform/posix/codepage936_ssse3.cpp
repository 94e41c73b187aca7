// The x86-64 conversion routines for processors with SSSE3 and POPCNT (every x86-64 processor since about 2008);
// the library is built for plain x86-64, so these functions carry their own target and are used only after the
// processor has been asked (codepage936.cpp).
//
// Decoding works on blocks of 64 bytes. Comparisons give masks of the block's high bytes, of its lead-range bytes
// (0x81..0xFE) and of its zero bytes; integer arithmetic on the masks finds which lead-range bytes are leads, so the
// block's characters are known without a branch on the text. Each 8 bytes then cost four table lookups at most,
// one for each lead, and two shuffles: one gathers the leads' table indexes, the other spreads the units found and
// the single bytes into the output. In mixed Chinese and ASCII text this avoids the mispredicted branch at every
// change of script that a character-by-character loop pays. Blocks holding a rarity (a lead byte before a zero
// byte, the single-byte characters 0x80 and 0xFF) go character by character.
//
// Encoding looks up eight units at a time, byte-swaps the codes to lead-first order and drops the empty lead
// bytes of the one-byte codes with one shuffle. ASCII runs skip the table in both directions.
//
// The rest of a text shorter than a block goes to the portable routines.
#include "platform/posix/codepage936_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/posix/codepage936_table.h"

#define XT_SSSE3 __attribute__((target("ssse3,popcnt")))

namespace xt::platform::detail {

namespace {

// -------------------------------------------------------------------------------------------------------------------
// Decoding: classifying a block
// -------------------------------------------------------------------------------------------------------------------

constexpr std::size_t kBlock = 64;
// A block is decoded only while this many bytes remain: it reads one byte past its end (the trail of a lead in its
// last byte), and every 8 bytes store 8 units whatever their count, which is harmless only while the rest of the
// text (at least half as many units as bytes) covers the 64 units a block may store beyond its own.
constexpr std::size_t kDecodeMargin = 2 * kBlock + 2;

struct BlockMasks {
  uint64_t high;       // bytes 0x80..0xFF
  uint64_t leadRange;  // bytes 0x81..0xFE
  uint64_t zero;       // bytes 0x00
};

// The block's 64 bytes in four vectors.
struct Block {
  __m128i v[kBlock / 16];
};

XT_SSSE3 inline Block Load(const unsigned char* q) noexcept {
  Block b;
  for (unsigned j = 0; j < kBlock / 16; ++j) b.v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * j));
  return b;
}

XT_SSSE3 inline bool Ascii(const Block& b) noexcept {
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(b.v[0], b.v[1]), _mm_or_si128(b.v[2], b.v[3]))) == 0;
}

XT_SSSE3 inline BlockMasks Classify(const Block& b) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i xFF = _mm_set1_epi8(static_cast<char>(0xFF));
  BlockMasks m{0, 0, 0};
  for (unsigned j = 0; j < kBlock / 16; ++j) {
    __m128i v = b.v[j];
    auto high = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    auto ends = static_cast<uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, x80), _mm_cmpeq_epi8(v, xFF)))));
    auto zeros = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
    m.high |= high << (16 * j);
    m.leadRange |= (high & ~ends) << (16 * j);
    m.zero |= zeros << (16 * j);
  }
  return m;
}

// The leads among lead-range bytes that are not trails. A character starts after every other byte, so in a run of
// lead-range bytes the leads are the bytes at even distances from the run's start. With the odd bit positions set
// and the runs shifted up by one, subtracting the runs borrows through exactly the runs that start at an even
// position; xor with the odd positions then leaves the run's bytes at even distances from its start set.
constexpr uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;
constexpr uint64_t LeadsOf(uint64_t runs) noexcept { return ((((runs << 1) | kOddBits) - runs) ^ kOddBits) & runs; }

struct BlockCharacters {
  uint64_t leads;   // bytes that start a two-byte character
  uint64_t trails;  // bytes that end one (bit 0: the trail of the previous block's last character)
  uint64_t carry;   // 1 when the last byte is a lead, whose trail is the next block's first byte
  bool plain;       // false when a lead comes before a zero byte (it then converts on its own)
};

XT_SSSE3 inline BlockCharacters Characters(const BlockMasks& m, uint64_t carry, unsigned char after) noexcept {
  BlockCharacters c{};
  c.leads = LeadsOf(m.leadRange & ~carry);
  c.trails = c.leads << 1 | carry;
  c.carry = c.leads >> 63;
  c.plain = (c.trails & m.zero) == 0 && (c.carry == 0 || after != 0);
  return c;
}

// -------------------------------------------------------------------------------------------------------------------
// Decoding: the shuffle tables
// -------------------------------------------------------------------------------------------------------------------

// For the leads of 8 bytes (at most four), the byte positions of their indexes among 8 16-bit lanes, packed to the
// front; 0x80 (a zero lane, index 0) for the lanes left over.
struct LeadGather {
  uint8_t shuffle[256][8];
};

constexpr LeadGather MakeLeadGather() {
  LeadGather t{};
  for (unsigned leads = 0; leads < 256; ++leads) {
    unsigned j = 0;
    for (unsigned i = 0; i < 8 && j < 8; ++i) {
      if ((leads >> i & 1u) == 0) continue;
      t.shuffle[leads][j++] = static_cast<uint8_t>(2 * i);
      t.shuffle[leads][j++] = static_cast<uint8_t>(2 * i + 1);
    }
    for (; j < 8; ++j) t.shuffle[leads][j] = 0x80;
  }
  return t;
}

// For 8 bytes whose first byte is (carry 1) or is not (carry 0) a trail, and their leads: the shuffle that builds
// their characters' units from a vector holding the looked-up units of the leads (bytes 0-7) and the 8 bytes
// themselves (bytes 8-15), and the number of characters. A byte that is neither lead nor trail is its own unit.
struct UnitSpread {
  uint8_t shuffle[2][256][16];
  uint8_t count[2][256];
};

constexpr UnitSpread MakeUnitSpread() {
  UnitSpread t{};
  for (unsigned carry = 0; carry < 2; ++carry) {
    for (unsigned leads = 0; leads < 256; ++leads) {
      unsigned j = 0;
      unsigned looked = 0;
      for (unsigned i = 0; i < 8; ++i) {
        bool trail = i == 0 ? carry != 0 : (leads >> (i - 1) & 1u) != 0;
        if (trail) continue;
        if (leads >> i & 1u) {
          t.shuffle[carry][leads][j++] = static_cast<uint8_t>(2 * looked);
          t.shuffle[carry][leads][j++] = static_cast<uint8_t>(2 * looked + 1);
          ++looked;
        } else {
          t.shuffle[carry][leads][j++] = static_cast<uint8_t>(8 + i);
          t.shuffle[carry][leads][j++] = 0x80;
        }
      }
      t.count[carry][leads] = static_cast<uint8_t>(j / 2);
      for (; j < 16; ++j) t.shuffle[carry][leads][j] = 0x80;
    }
  }
  return t;
}

alignas(64) constexpr LeadGather kLeadGather = MakeLeadGather();
alignas(64) constexpr UnitSpread kUnitSpread = MakeUnitSpread();

// The table's units from single[0] on, through the pair rows that follow it: lead b and trail t sit at
// (b - 0x80) * 256 + t.
const uint16_t* UnitsFromSingle(const CodePage936Table& table) noexcept {
  static_assert(offsetof(CodePage936Table, pair) == offsetof(CodePage936Table, single) + 256 * sizeof(uint16_t),
                "the pair rows follow the single units");
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const unsigned char*>(&table) +
                                           offsetof(CodePage936Table, single));
}

// -------------------------------------------------------------------------------------------------------------------
// Decoding
// -------------------------------------------------------------------------------------------------------------------

// The bytes the character at k takes (k < n).
inline std::size_t CharacterBytes(const CodePage936Table& table, const unsigned char* p, std::size_t k,
                                  std::size_t n) noexcept {
  unsigned b = p[k];
  return b - kFirstLeadByte <= kLastLeadByte - kFirstLeadByte && k + 1 < n &&
                 table.pair[b - kFirstLeadByte][p[k + 1]] != 0
             ? 2
             : 1;
}

// Converts the characters of a block from `first` (0, or 1 after a carried trail) one by one; returns the bytes
// taken past the block's end (1 when its last character's trail is the next block's first byte).
inline uint64_t ConvertBlockByCharacter(const CodePage936Table& table, const unsigned char* p, std::size_t k,
                                        std::size_t first, std::size_t n, char16_t* wide,
                                        std::size_t* written) noexcept {
  std::size_t at = k + first;
  std::size_t end = k + kBlock;
  while (at < end) {
    std::size_t bytes = CharacterBytes(table, p, at, n);
    wide[(*written)++] = static_cast<char16_t>(bytes == 2 ? table.pair[p[at] - kFirstLeadByte][p[at + 1]]
                                                          : table.single[p[at]]);
    at += bytes;
  }
  return at - end;
}

// The units of 8 bytes: `indexes` holds each byte's table index as if it were a lead, `bytes` the 8 bytes in its
// low half. Stores 8 units (the characters' and garbage after them); returns the characters.
XT_SSSE3 inline unsigned Decode8(const uint16_t* units, __m128i indexes, __m128i bytes, unsigned leads,
                                 unsigned carry, char16_t* out) noexcept {
  __m128i gathered = _mm_shuffle_epi8(
      indexes, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLeadGather.shuffle[leads])));
  auto four = static_cast<uint64_t>(_mm_cvtsi128_si64(gathered));
  __m128i looked = _mm_cvtsi32_si128(units[four & 0xFFFF]);
  looked = _mm_insert_epi16(looked, units[four >> 16 & 0xFFFF], 1);
  looked = _mm_insert_epi16(looked, units[four >> 32 & 0xFFFF], 2);
  looked = _mm_insert_epi16(looked, units[four >> 48], 3);
  __m128i source = _mm_unpacklo_epi64(looked, bytes);
  __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kUnitSpread.shuffle[carry][leads]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, spread));
  return kUnitSpread.count[carry][leads];
}

XT_SSSE3 inline void WidenAscii(const Block& b, char16_t* out) noexcept {
  for (unsigned j = 0; j < kBlock / 16; ++j) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), _mm_unpacklo_epi8(b.v[j], _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j + 8), _mm_unpackhi_epi8(b.v[j], _mm_setzero_si128()));
  }
}

XT_SSSE3 std::size_t GbkToWide(const unsigned char* p, std::size_t n, char16_t* wide) noexcept {
  const CodePage936Table& table = CodePage936();
  const uint16_t* units = UnitsFromSingle(table);
  const __m128i leadBase = _mm_set1_epi8(static_cast<char>(0x80));
  std::size_t k = 0;
  std::size_t written = 0;
  uint64_t carry = 0;
  while (n - k >= kDecodeMargin) {
    const unsigned char* q = p + k;
    Block block = Load(q);
    if (carry == 0 && Ascii(block)) {
      WidenAscii(block, wide + written);
      written += kBlock;
      k += kBlock;
      continue;
    }
    BlockMasks m = Classify(block);
    BlockCharacters c = Characters(m, carry, q[kBlock]);
    // High bytes that start a character but lead none are the single-byte characters 0x80 and 0xFF.
    if (!c.plain || (m.high & ~c.leads & ~c.trails) != 0) {
      carry = ConvertBlockByCharacter(table, p, k, carry, n, wide, &written);
      k += kBlock;
      continue;
    }
    char16_t* out = wide + written;
    for (unsigned j = 0; j < kBlock; j += 16) {
      __m128i bytes = block.v[j / 16];
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + j + 1));
      // Each byte's index as a lead, (byte - 0x80) * 256 + next byte, in 16-bit lanes.
      __m128i high = _mm_sub_epi8(bytes, leadBase);
      __m128i low8 = _mm_unpacklo_epi8(next, high);
      __m128i high8 = _mm_unpackhi_epi8(next, high);
      auto leads = static_cast<unsigned>(c.leads >> j);
      auto trails = static_cast<unsigned>(c.trails >> j);
      out += Decode8(units, low8, bytes, leads & 0xFF, trails & 1, out);
      out += Decode8(units, high8, _mm_srli_si128(bytes, 8), leads >> 8 & 0xFF, trails >> 8 & 1, out);
    }
    written = static_cast<std::size_t>(out - wide);
    carry = c.carry;
    k += kBlock;
  }
  k += carry;
  return written + PortableCodePage936Kernels().gbkToWide(p + k, n - k, wide + written);
}

XT_SSSE3 std::size_t GbkToWideLength(const unsigned char* p, std::size_t n) noexcept {
  const CodePage936Table& table = CodePage936();
  std::size_t k = 0;
  std::size_t units = 0;
  uint64_t carry = 0;
  while (n - k > kBlock) {
    const unsigned char* q = p + k;
    Block block = Load(q);
    if (carry == 0 && Ascii(block)) {
      units += kBlock;
      k += kBlock;
      continue;
    }
    BlockCharacters c = Characters(Classify(block), carry, q[kBlock]);
    if (c.plain) {
      units += kBlock - static_cast<std::size_t>(__builtin_popcountll(c.trails));
      carry = c.carry;
    } else {
      std::size_t at = k + carry;
      for (; at < k + kBlock; ++units) at += CharacterBytes(table, p, at, n);
      carry = at - (k + kBlock);
    }
    k += kBlock;
  }
  k += carry;
  return units + PortableCodePage936Kernels().gbkToWideLength(p + k, n - k);
}

// -------------------------------------------------------------------------------------------------------------------
// Encoding
// -------------------------------------------------------------------------------------------------------------------

// For 8 codes of which those in `two` have two bytes: the shuffle from the codes' 16-bit lanes (low byte first) to
// their bytes, lead first, without the zero high bytes of the one-byte codes.
struct CodeBytes {
  uint8_t shuffle[256][16];
};

constexpr CodeBytes MakeCodeBytes() {
  CodeBytes t{};
  for (unsigned two = 0; two < 256; ++two) {
    unsigned j = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (two >> i & 1u) t.shuffle[two][j++] = static_cast<uint8_t>(2 * i + 1);
      t.shuffle[two][j++] = static_cast<uint8_t>(2 * i);
    }
    for (; j < 16; ++j) t.shuffle[two][j] = 0x80;
  }
  return t;
}

alignas(64) constexpr CodeBytes kCodeBytes = MakeCodeBytes();

// Encoding stores 16 bytes per step, which the rest of the text (at least one byte per unit) covers while 16 units
// remain.
constexpr std::size_t kEncodeMargin = 16;

// True when the 16 units at w are ASCII.
XT_SSSE3 inline bool Ascii16(const char16_t* w, __m128i* first, __m128i* second) noexcept {
  *first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  *second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
  __m128i any = _mm_and_si128(_mm_or_si128(*first, *second), _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF;
}

// The codes of the 8 units at w, and in `two` those of two bytes.
XT_SSSE3 inline __m128i Codes8(const CodePage936Table& table, const char16_t* w, unsigned* two) noexcept {
  __m128i codes = _mm_cvtsi32_si128(table.encode[w[0]]);
  codes = _mm_insert_epi16(codes, table.encode[w[1]], 1);
  codes = _mm_insert_epi16(codes, table.encode[w[2]], 2);
  codes = _mm_insert_epi16(codes, table.encode[w[3]], 3);
  codes = _mm_insert_epi16(codes, table.encode[w[4]], 4);
  codes = _mm_insert_epi16(codes, table.encode[w[5]], 5);
  codes = _mm_insert_epi16(codes, table.encode[w[6]], 6);
  codes = _mm_insert_epi16(codes, table.encode[w[7]], 7);
  __m128i one = _mm_cmpeq_epi16(_mm_srli_epi16(codes, 8), _mm_setzero_si128());
  *two = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(one, _mm_setzero_si128()))) ^ 0xFFu;
  return codes;
}

XT_SSSE3 std::size_t WideToGbk(const char16_t* wide, std::size_t n, unsigned char* out) noexcept {
  const CodePage936Table& table = CodePage936();
  std::size_t k = 0;
  std::size_t bytes = 0;
  while (n - k >= kEncodeMargin) {
    __m128i first;
    __m128i second;
    if (Ascii16(wide + k, &first, &second)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bytes), _mm_packus_epi16(first, second));
      k += 16;
      bytes += 16;
      continue;
    }
    unsigned two;
    __m128i codes = Codes8(table, wide + k, &two);
    __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kCodeBytes.shuffle[two]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bytes), _mm_shuffle_epi8(codes, shuffle));
    bytes += 8 + static_cast<std::size_t>(__builtin_popcount(two));
    k += 8;
  }
  return bytes + PortableCodePage936Kernels().wideToGbk(wide + k, n - k, out + bytes);
}

XT_SSSE3 std::size_t WideToGbkLength(const char16_t* wide, std::size_t n) noexcept {
  const CodePage936Table& table = CodePage936();
  std::size_t k = 0;
  std::size_t bytes = 0;
  while (n - k >= kEncodeMargin) {
    __m128i first;
    __m128i second;
    if (Ascii16(wide + k, &first, &second)) {
      k += 16;
      bytes += 16;
      continue;
    }
    unsigned two;
    Codes8(table, wide + k, &two);
    bytes += 8 + static_cast<std::size_t>(__builtin_popcount(two));
    k += 8;
  }
  return bytes + PortableCodePage936Kernels().wideToGbkLength(wide + k, n - k);
}

}  // namespace

const CodePage936Kernels* Ssse3CodePage936Kernels() noexcept {
  static constexpr CodePage936Kernels kSsse3{"ssse3", GbkToWideLength, GbkToWide, WideToGbkLength, WideToGbk};
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  }();
  return supported ? &kSsse3 : nullptr;
}

}  // namespace xt::platform::detail

#else

namespace xt::platform::detail {

const CodePage936Kernels* Ssse3CodePage936Kernels() noexcept { return nullptr; }

}  // namespace xt::platform::detail

#endif
