// The entry of xingtang-host on Windows: the command line arrives as UTF-16 (the program is linked with -municode),
// whatever the ANSI code page; the host works in UTF-8.
#include <string>
#include <vector>

#include "host/program_entry.h"
#include "platform/utf8.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int k = 1; k < argc; ++k) {
    std::u16string wide;
    for (const wchar_t* c = argv[k]; *c; ++c) wide += static_cast<char16_t>(*c);
    args.push_back(xt::platform::Utf16ToUtf8(wide));
  }
  return xt::host::RunProgram(args);
}
