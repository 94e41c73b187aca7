// The typed reads of a node's value (as boolean, real, 64-bit and 32-bit integer), with their text conversions.
#include <cmath>
#include <cstdlib>

#include "json/decimal_number.h"
#include "json/node_internals.h"
#include "json/scalar_values.h"
#include "platform/number_text.h"
#include "platform/wide_text.h"

namespace xt::json {

int64_t TruncateToInt64(double value) noexcept {
  // NaN fails both comparisons. 2^63 is exact in a double; anything from it on, or below -2^63, is out of range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int64_t ReadInt64Text(std::u16string_view text) noexcept {
  std::size_t k = 0;
  while (k < text.size() && (text[k] == u' ' || (text[k] >= u'\t' && text[k] <= u'\r'))) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) negative = text[k++] == u'-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool saturated = false;
  for (; k < text.size() && text[k] >= u'0' && text[k] <= u'9'; ++k) {
    uint64_t digit = static_cast<uint64_t>(text[k] - u'0');
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) return negative ? INT64_MIN : INT64_MAX;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool ReadBool(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return std::fabs(detail::RealOf(node)) > 0.0000001;
    case JsonType::Integer:
      return node->value.integer != 0;
    case JsonType::Boolean:
      return node->value.boolean != 0;
    default:
      return false;
  }
}

namespace {
// The String's text in code page 936 / ASCII for the atof-style reading: a real's text can only use ASCII, so any
// other unit ends the reading as a character that is no part of a number would.
double ReadRealText(std::u16string_view text) noexcept {
  char buffer[128];
  std::size_t n = 0;
  for (char16_t c : text) {
    if (n == sizeof buffer || c >= 0x80) break;
    buffer[n++] = static_cast<char>(c);
  }
  if (n == sizeof buffer && text.size() > n) {
    // Longer texts (many leading blanks or digits) are read in full.
    std::size_t length = 0;
    while (length < text.size() && text[length] < 0x80) ++length;
    char* big = static_cast<char*>(std::malloc(length));
    if (big == nullptr) return 0.0;
    for (std::size_t k = 0; k < length; ++k) big[k] = static_cast<char>(text[k]);
    double value = platform::ReadDecimalReal(big, length);
    std::free(big);
    return value;
  }
  return platform::ReadDecimalReal(buffer, n);
}
}  // namespace

namespace detail {
double RealFromText(const JsonNode* node) noexcept {
  uint8_t tag = node->tag;
  if ((tag & kLongNumber) == 0) {
    // A text inside the node (every real of up to twenty characters), put as units into the middle of a buffer so
    // that the unit scan reads it whole (24 units on either side are readable, a zero after it): the same token and
    // double as ReadRealToken's reading of the characters.
    char16_t units[24 + kPackedNumberChars + 24] = {};
    char16_t* at = units + 24;
    std::size_t n = node->textLength;
    if ((tag & kPackedNumber) != 0) {
      UnpackNumberText(node, n, at);
      at[n] = 0;
    } else {
      for (std::size_t k = 0; k < n; ++k) at[k] = node->text[k];
    }
    DecimalToken d;
    double value;
    if (ScanDecimalUnits(at, kPackedNumberChars + 24, 24, &d) && d.length == n && StandardReal(d, &value)) {
      return value;
    }
  }
  NumberChars text = NumberText(node);
  return ReadRealToken(text.view().data(), text.size());
}
}  // namespace detail

double ReadReal(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return detail::RealOf(node);
    case JsonType::Integer:
      return static_cast<double>(node->value.integer);
    case JsonType::Boolean:
      return node->value.boolean ? 1.0 : 0.0;
    case JsonType::String:
      return ReadRealText(StringValue(node));
    default:
      return 0.0;
  }
}

int64_t ReadInt64(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return TruncateToInt64(detail::RealOf(node));
    case JsonType::Integer:
      return node->value.integer;
    case JsonType::Boolean:
      return node->value.boolean ? 1 : 0;
    case JsonType::String:
      return ReadInt64Text(StringValue(node));
    default:
      return 0;
  }
}

int32_t ReadInt32(const JsonNode* node) noexcept {
  switch (NodeType(node)) {
    case JsonType::Real:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(detail::RealOf(node)))));
    case JsonType::Integer:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(node->value.integer)));
    case JsonType::Boolean:
      return node->value.boolean ? 1 : 0;
    case JsonType::String: {
      // Tree strings carry a zero unit after their text (inside the node for a short one), which StrToIntW reads
      // up to.
      std::u16string_view text = StringValue(node);
      return platform::StrToIntW(text.empty() ? u"" : text.data());
    }
    default:
      return 0;
  }
}

}  // namespace xt::json
