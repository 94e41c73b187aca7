/*
 * Builds the output in one pass over the pattern: literal pieces are converted from UTF-16 and
 * appended, and each placeholder takes the next argument, appended according to its kind.
 * Everything gathers in one string of code page 936 bytes, which becomes the returned Text.
 */
#include "kit/format.h"

#include <charconv>
#include <new>

#include "kit/text.h"
#include "platform/codepage936.h"
#include "platform/number_text.h"

namespace xt::kit::detail {

namespace {

void AppendWide(std::string& out, std::u16string_view wide) {
  if (wide.empty()) return;
  // The old length is kept because resize moves the end; the conversion then writes straight into
  // the new room.
  std::size_t at = out.size();
  out.resize(at + platform::WideToGbkLength(wide.data(), wide.size()));
  platform::WideToGbk(wide.data(), wide.size(), out.data() + at);
}

void AppendArgument(std::string& out, const FormatArgument& argument) {
  // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so to_chars
  // always has room here.
  char digits[platform::kRealTextMax > 24 ? platform::kRealTextMax : 24];
  switch (argument.kind) {
    case FormatArgument::Kind::kGbk:
      out.append(argument.bytes);
      return;
    case FormatArgument::Kind::kUtf16:
      AppendWide(out, argument.wide);
      return;
    case FormatArgument::Kind::kUtf8:
      out.append(GbkFromUtf8(argument.bytes).view());
      return;
    case FormatArgument::Kind::kSigned:
      out.append(digits, std::to_chars(digits, digits + sizeof digits, argument.signedValue).ptr);
      return;
    case FormatArgument::Kind::kUnsigned:
      out.append(digits, std::to_chars(digits, digits + sizeof digits, argument.unsignedValue).ptr);
      return;
    case FormatArgument::Kind::kReal:
      out.append(digits, platform::FormatRealG13(argument.real, digits));
      return;
    case FormatArgument::Kind::kBool:
      out.append(argument.signedValue != 0 ? "true" : "false");
      return;
  }
}

}  // namespace

Text FormatArguments(std::u16string_view pattern, std::span<const FormatArgument> arguments) noexcept {
  try {
    std::string out;
    out.reserve(pattern.size() * 2);
    std::size_t next = 0;
    std::size_t pieceStart = 0;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      char16_t c = pattern[k];
      if (c != u'{' && c != u'}') continue;
      AppendWide(out, pattern.substr(pieceStart, k - pieceStart));
      bool placeholder = c == u'{' && k + 1 < pattern.size() && pattern[k + 1] == u'}';
      if (placeholder && next < arguments.size()) {
        AppendArgument(out, arguments[next++]);
      } else {
        out += static_cast<char>(c);  // "{{" or "}}": the brace once (the pattern was checked when compiled)
      }
      // Both characters of the pair are consumed: in u"a{}b" the brace at 1 moves pieceStart to 3,
      // leaving "b" as the tail.
      ++k;
      pieceStart = k + 1;
    }
    // A lone brace at the end would put pieceStart one past the size, where substr throws
    // std::out_of_range, which the handler below does not catch.
    AppendWide(out, pattern.substr(pieceStart < pattern.size() ? pieceStart : pattern.size()));
    return Text(out);
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

}  // namespace xt::kit::detail
