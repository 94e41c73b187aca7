// Helper program of the platform tests, started through platform::RunProcess.
//
//   xt_argv_recorder record <file> <exit code> <words...>  writes each word it received, in code page 936, followed
//                                                          by a zero byte, to <file>; ends with <exit code>
//   xt_argv_recorder box <file>                            sends its standard error to <file> and shows a message
//                                                          box through the seam; ends with 0, or with 3 without
//                                                          showing anything when XT_MESSAGE_BOX_TO_STDERR is not 1
//
// Windows hands the program its words as UTF-16 (wmain: the C runtime's reading of the command line), Linux as the
// UTF-8 bytes of argv; both are converted to code page 936 with the platform codec.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage936.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace {

std::string ToGbk(const std::u16string& wide) {
  std::string out(xt::platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  xt::platform::WideToGbk(wide.data(), wide.size(), out.data());
  return out;
}

int Run(const std::vector<std::u16string>& args) {
  if (args.size() >= 4 && args[1] == u"record") {
    std::string recorded;
    for (std::size_t k = 4; k < args.size(); ++k) {
      recorded += ToGbk(args[k]);
      recorded += '\0';
    }
    std::string path = ToGbk(args[2]);
    if (!xt::platform::WriteWholeFile(path, recorded.data(), recorded.size())) return 101;
    return std::atoi(ToGbk(args[3]).c_str());
  }
  if (args.size() == 3 && args[1] == u"box") {
    const char* seam = std::getenv("XT_MESSAGE_BOX_TO_STDERR");
    if (seam == nullptr || std::string_view(seam) != "1") return 3;
    std::string path = ToGbk(args[2]);
    if (std::freopen(path.c_str(), "wb", stderr) == nullptr) return 102;
    xt::platform::ShowMessageBox(ToGbk(u"插件运行时发生错误\r\n错误代码：7"), ToGbk(u"插件运行出错：星糖"),
                                 xt::platform::kMessageBoxWarning);
    std::fflush(stderr);
    return 0;
  }
  return 100;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int k = 0; k < argc; ++k) {
    std::u16string arg;
    for (const wchar_t* p = argv[k]; *p != 0; ++p) arg += static_cast<char16_t>(*p);
    args.push_back(arg);
  }
  return Run(args);
}
#else
namespace {
// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view utf8) {
  std::u16string out;
  for (std::size_t k = 0; k < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[k]);
    std::size_t extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 9;
    if (extra == 9 || (extra > 0 && k + extra >= utf8.size())) {
      out += u'\uFFFD';
      ++k;
      continue;
    }
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (std::size_t j = 1; j <= extra; ++j) c = (c << 6) | (static_cast<unsigned char>(utf8[k + j]) & 0x3F);
    k += extra + 1;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int k = 0; k < argc; ++k) args.push_back(FromUtf8(argv[k]));
  return Run(args);
}
#endif
