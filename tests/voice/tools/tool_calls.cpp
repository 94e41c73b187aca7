/*
 * Packs a tool call into zero-terminated fields, reads it back, and stores it in a file whose name
 * starts with the time; the rest converts text between UTF-8, UTF-16 and code page 936. Fields are
 * known only by position, so SerializeToolCall and ParseToolCall must change together.
 */
#include "tests/voice/tools/tool_calls.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/codepage936.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace xt::test::voice {

std::string SerializeToolCall(const ToolCall& call) {
  std::string content = call.commandLine;
  content += '\0';
  content += call.inherited;
  content += '\0';
  for (const std::string& word : call.argv) {
    content += word;
    content += '\0';
  }
  return content;
}

bool ParseToolCall(std::string_view content, ToolCall* call) {
  // The final zero guarantees that each find below succeeds; without it, npos + 1 would wrap to 0
  // and the loop would never advance.
  if (content.empty() || content.back() != '\0') return false;
  std::vector<std::string> fields;
  while (!content.empty()) {
    std::size_t end = content.find('\0');
    fields.emplace_back(content.substr(0, end));
    content.remove_prefix(end + 1);
  }
  if (fields.size() < 2) return false;
  call->commandLine = fields[0];
  call->inherited = fields[1];
  call->argv.assign(fields.begin() + 2, fields.end());
  return true;
}

std::string WriteToolCall(std::string_view callsFolder, const ToolCall& call) {
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::random_device device;
  unsigned long long tag = (static_cast<unsigned long long>(device()) << 32) ^ device();
  char name[64];
  // Zero padding makes the text order of the names equal their numeric order.
  std::snprintf(name, sizeof name, "%020lld-%016llx", static_cast<long long>(now.count()), tag);
  std::string path(callsFolder);
  path += platform::kPathSeparator;
  path += name;
  path += kCallFileExtension;
  std::string content = SerializeToolCall(call);
  return platform::WriteWholeFile(path, content.data(), content.size()) ? path : std::string();
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t k = 0; k < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[k]);
    // 9 marks a byte that cannot start a sequence.
    std::size_t extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 9;
    bool valid = extra != 9 && k + extra < utf8.size();
    // The mask keeps the lead byte's payload: for 0xE4, extra is 2, the mask 0x0F and the result
    // 4.
    char32_t c = valid ? (extra == 0 ? b : b & (0x3F >> extra)) : 0xFFFD;
    for (std::size_t j = 1; valid && j <= extra; ++j) {
      auto t = static_cast<unsigned char>(utf8[k + j]);
      if ((t & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (t & 0x3F);
    }
    if (!valid) {
      out += u'\uFFFD';
      // Skips one byte only, so a cut-off E4 B8 at the end gives two U+FFFD.
      ++k;
      continue;
    }
    k += extra + 1;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which gives D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) { return platform::Utf16ToUtf8(utf16); }

std::string Utf16ToCp936(std::u16string_view utf16) {
  std::string out(platform::WideToGbkLength(utf16.data(), utf16.size()), '\0');
  out.resize(platform::WideToGbk(utf16.data(), utf16.size(), out.data()));
  return out;
}

std::u16string Cp936ToUtf16(std::string_view cp936) {
  // Each character takes at least one byte, so the byte count is enough room; resize then trims
  // it.
  std::u16string out(cp936.size(), u'\0');
  out.resize(platform::GbkToWide(cp936.data(), cp936.size(), out.data()));
  return out;
}

}  // namespace xt::test::voice
