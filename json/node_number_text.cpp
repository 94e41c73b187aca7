// The text a Real, Integer or Boolean node keeps: raw inside the node when short, packed four bits to a character
// when it fits that way, else in a block of its own.
#include <bit>
#include <cstring>
#include <ostream>

#include "json/node_internals.h"
#include "json/scalar_values.h"

namespace xt::json {

using detail::kLongNumber;
using detail::kPackedNumber;
using detail::kTypeMask;
using detail::kPackedChars;
using detail::kPackedNumberChars;
using detail::LongTextOf;
using detail::UnpackNumberText;

static_assert(std::endian::native == std::endian::little, "packed number texts are stored as little-endian words");

namespace detail {

std::size_t LongNumberBytes(std::size_t length) noexcept { return sizeof(LongNumberText) + length; }

// Four bits per character for the characters numbers are written with; 15 marks a character that has none.
// The codes are the characters' low four bits, but for the two exponent marks (whose low bits are a digit's), which
// take two of the codes left: reading a code is one AND for most characters.
constexpr char kPackedChars[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'E', '+', 'e', '-', '.', 0};

struct PackedCodes {
  uint8_t code[128];
};

constexpr PackedCodes MakePackedCodes() {
  PackedCodes t{};
  for (auto& code : t.code) code = 15;
  for (int k = 0; k < 15; ++k) t.code[static_cast<unsigned char>(kPackedChars[k])] = static_cast<uint8_t>(k);
  return t;
}

constexpr PackedCodes kPackedCodes = MakePackedCodes();

int PackedCode(unsigned c) noexcept { return c < 128 ? kPackedCodes.code[c] : 15; }

LongNumberText* LongTextOf(const JsonNode* node) noexcept {
  LongNumberText* text;
  std::memcpy(&text, node->text + 2, sizeof text);
  return text;
}

// The node's number text block, if it has one, is freed; the node keeps no text.
void FreeNumberText(JsonNode* node, BlockCache& blocks) noexcept {
  if ((node->tag & kLongNumber) != 0) {
    LongNumberText* text = LongTextOf(node);
    blocks.Free(text, LongNumberBytes(text->length));
  }
  node->tag = static_cast<uint8_t>(node->tag & kTypeMask);
  node->textLength = 0;
  std::memset(node->text, 0, sizeof node->text);
}


bool Packable(std::string_view text) noexcept {
  if (text.size() > detail::kPackedNumberChars) return false;
  for (char c : text) {
    if (PackedCode(static_cast<unsigned char>(c)) == 15) return false;
  }
  return true;
}

bool PrepareText(std::string_view text, BlockCache& blocks, PreparedText* prepared) noexcept {
  prepared->text = text;
  if (text.size() <= detail::kRawNumberChars || Packable(text)) return true;
  if (text.size() > UINT32_MAX - 64) return false;
  auto* block = static_cast<LongNumberText*>(blocks.Alloc(LongNumberBytes(text.size())));
  if (block == nullptr) return false;
  block->length = static_cast<uint32_t>(text.size());
  std::memcpy(block->chars(), text.data(), text.size());
  prepared->block = block;
  prepared->needsBlock = true;
  return true;
}

// Stores a prepared text in a node without text.
void ApplyText(JsonNode* node, const PreparedText& prepared) noexcept {
  std::string_view text = prepared.text;
  if (prepared.needsBlock) {
    std::memcpy(node->text + 2, &prepared.block, sizeof prepared.block);
    node->tag = static_cast<uint8_t>(node->tag | kLongNumber);
    node->textLength = 0;
  } else if (text.size() <= detail::kRawNumberChars) {
    std::memcpy(node->text, text.data(), text.size());
    node->textLength = static_cast<uint8_t>(text.size());
  } else {
    for (std::size_t k = 0; k < text.size(); ++k) {
      auto code = static_cast<uint8_t>(PackedCode(static_cast<unsigned char>(text[k])));
      node->text[k / 2] = static_cast<uint8_t>(node->text[k / 2] | (code << (4 * (k & 1))));
    }
    node->tag = static_cast<uint8_t>(node->tag | kPackedNumber);
    node->textLength = static_cast<uint8_t>(text.size());
  }
}

// Decimal text of an integer; returns its length (at most 20).
std::size_t FormatInteger(int64_t value, char* out) noexcept {
  char digits[24];
  std::size_t n = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

bool StoreNumberText(JsonNode* node, std::string_view text, BlockCache& blocks) noexcept {
  PreparedText prepared;
  if (!PrepareText(text, blocks, &prepared)) return false;
  ApplyText(node, prepared);
  return true;
}

bool StoreNumberUnits(JsonNode* node, const char16_t* units, std::size_t n, BlockCache& blocks) noexcept {
  if (n <= kRawNumberChars) {
    for (std::size_t k = 0; k < n; ++k) node->text[k] = static_cast<uint8_t>(units[k]);
    node->textLength = static_cast<uint8_t>(n);
    return true;
  }
  if (n <= kPackedNumberChars) {
    // The codes gather in registers (the first 16 in `low`, the rest in `high`) and are stored once.
    uint64_t low = 0;
    uint32_t high = 0;
    unsigned any = 0;
    for (std::size_t k = 0; k < n; ++k) {
      auto code = static_cast<unsigned>(PackedCode(units[k]));
      any |= code + 1;  // 16 marks a character without a code
      if (k < 16) low |= static_cast<uint64_t>(code) << (4 * k);
      else high |= code << (4 * (k - 16));
    }
    if ((any & 16) == 0) {
      std::memcpy(node->text, &low, sizeof low);
      node->text[8] = static_cast<uint8_t>(high);
      node->text[9] = static_cast<uint8_t>(high >> 8);
      node->tag = static_cast<uint8_t>(node->tag | kPackedNumber);
      node->textLength = static_cast<uint8_t>(n);
      return true;
    }
  }
  char small[64];
  char* narrow = n <= sizeof small ? small : static_cast<char*>(blocks.Alloc(n));
  if (narrow == nullptr) return false;
  for (std::size_t k = 0; k < n; ++k) narrow[k] = static_cast<char>(units[k]);
  bool stored = StoreNumberText(node, std::string_view(narrow, n), blocks);
  if (narrow != small) blocks.Free(narrow, n);
  return stored;
}

}  // namespace detail

void PrintTo(const NumberChars& text, std::ostream* out) { *out << '"' << text.view() << '"'; }

NumberChars NumberText(const JsonNode* node) noexcept {
  NumberChars chars;
  JsonType type = NodeType(node);
  if (type != JsonType::Real && type != JsonType::Integer && type != JsonType::Boolean) return chars;
  if ((node->tag & kLongNumber) != 0) {
    const LongNumberText* text = LongTextOf(node);
    chars.outside_ = text->chars();
    chars.length_ = text->length;
  } else if ((node->tag & kPackedNumber) != 0) {
    chars.length_ = node->textLength;
    char unpacked[kPackedNumberChars + 16];
    UnpackNumberText(node, chars.length_, unpacked);
    std::memcpy(chars.unpacked_, unpacked, sizeof chars.unpacked_);
  } else {
    chars.outside_ = reinterpret_cast<const char*>(node->text);
    chars.length_ = node->textLength;
  }
  return chars;
}

}  // namespace xt::json
