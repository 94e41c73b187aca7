// A tool of the voice tests' main/corn folder: records how it was called (tool_calls.h), then runs the real tool with
// the same words and ends with its exit code.
//
// One program serves every tool: it is installed under the tool's name (ffmpeg, silk_v3_decoder, silk_v3_encoder,
// ffprobe; with ".exe" on Windows) and finds out from its own file name which tool it stands for:
//   ffmpeg, ffprobe                     Debian's programs (XT_VOICE_FFMPEG, XT_VOICE_FFPROBE)
//   silk_v3_decoder, silk_v3_encoder    the silk stand-ins on a real silk codec (XT_VOICE_SILK_DIR, silk_tool.js)
// On Linux the real tool is started through the platform layer; under Wine the Windows program starts the Unix tool
// (tool_launch_wine.cpp). Its own folder is read from the system, so a copy or hard link in any folder records into
// that folder's "calls".
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/run_directory.h"
#include "tests/voice/tools/tool_calls.h"
#include "tests/voice/tools/tool_launch.h"

namespace {

using namespace xt::test::voice;

std::string TargetOf(std::string_view tool) {
  if (tool == "ffmpeg") return XT_VOICE_FFMPEG;
  if (tool == "ffprobe") return XT_VOICE_FFPROBE;
  if (tool == "silk_v3_decoder" || tool == "silk_v3_encoder") return std::string(XT_VOICE_SILK_DIR) + "/" + std::string(tool);
  return {};
}

int Run(const std::vector<std::u16string>& args, const std::string& inherited) {
  xt::Text self = xt::platform::ExecutablePath();
  std::string_view path = self.view();
  // The folder and the file name; a code page 936 trail byte may be 0x5C, so split character by character.
  std::size_t last = std::string_view::npos;
  for (std::size_t k = 0; k < path.size(); ++k) {
    auto b = static_cast<unsigned char>(path[k]);
    if (b >= 0x81 && b <= 0xFE && k + 1 < path.size()) {
      ++k;
    } else if (b == '/' || b == xt::platform::kPathSeparator) {
      last = k;
    }
  }
  if (last == std::string_view::npos) {
    std::fprintf(stderr, "voice tool wrapper: cannot tell where it runs from\n");
    return 126;
  }
  std::string folder(path.substr(0, last));
  std::string tool(path.substr(last + 1));
  if (tool.size() > 4 && (tool.ends_with(".exe") || tool.ends_with(".EXE"))) tool.resize(tool.size() - 4);
  std::string target = TargetOf(tool);
  if (target.empty()) {
    std::fprintf(stderr, "voice tool wrapper: no tool is named %s\n", tool.c_str());
    return 126;
  }

  std::string calls = folder + xt::platform::kPathSeparator + std::string(kCallsFolderName);
  if (xt::platform::DirectoryExists(calls)) {
    ToolCall call;
    call.commandLine = Utf16ToCp936(RawCommandLine());
    call.inherited = inherited;
    for (const std::u16string& arg : args) call.argv.push_back(Utf16ToCp936(arg));
    std::string record = WriteToolCall(calls, call);
    if (record.empty()) {
      std::fprintf(stderr, "voice tool wrapper: cannot record the call in %s\n", calls.c_str());
      return 125;
    }
    // The tool's chatter (ffmpeg's banner and progress) goes beside the record: the started tool inherits the
    // redirected standard output and error.
    std::string output = record.substr(0, record.size() - kCallFileExtension.size()) + ".out";
    if (!RedirectOutput(output)) return 125;
  }
  return LaunchTool(target, std::vector<std::u16string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
}

}  // namespace

#if defined(_WIN32)
// wmain: the C runtime's reading of the command line, in UTF-16 whatever the ANSI code page.
int wmain(int argc, wchar_t** argv) {
  std::string inherited = InheritedDescriptors();
  std::vector<std::u16string> args;
  for (int k = 0; k < argc; ++k) {
    std::u16string arg;
    for (const wchar_t* p = argv[k]; *p != 0; ++p) arg += static_cast<char16_t>(*p);
    args.push_back(arg);
  }
  return Run(args, inherited);
}
#else
int main(int argc, char** argv) {
  std::string inherited = InheritedDescriptors();
  std::vector<std::u16string> args;
  for (int k = 0; k < argc; ++k) args.push_back(Utf8ToUtf16(argv[k]));
  return Run(args, inherited);
}
#endif
