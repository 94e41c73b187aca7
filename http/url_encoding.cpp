/*
 * Percent-encodes text through one template, Encode, which is given the test for bytes that stay
 * as they are; the two public functions differ only in that test.
 */
#include "http/url_encoding.h"

#include <new>
#include <string>

namespace xt::http {

namespace {

bool IsUnreserved(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsSegmentByte(unsigned char c) noexcept {
  if (IsUnreserved(c)) return true;
  for (char allowed : std::string_view("!$&'()*+,;=:@")) {
    if (c == static_cast<unsigned char>(allowed)) return true;
  }
  return false;
}

template <typename Keep>
Text Encode(std::string_view text, Keep keep) noexcept {
  static constexpr char kHex[] = "0123456789ABCDEF";
  try {
    std::string out;
    // The worst case, where each byte becomes three, so the loop never has to reallocate.
    out.reserve(text.size() * 3);
    for (char byte : text) {
      // A plain char may be negative, and its shift would then index before kHex. As unsigned, "/"
      // (0x2F) splits into 2 and 15 and gives "%2F".
      auto c = static_cast<unsigned char>(byte);
      if (keep(c)) {
        out += byte;
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return Text(out);
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

}  // namespace

Text PercentEncodeQueryComponent(std::string_view text) noexcept { return Encode(text, IsUnreserved); }

Text PercentEncodePathSegment(std::string_view text) noexcept { return Encode(text, IsSegmentByte); }

}  // namespace xt::http
