/*
 * Sets up and drives the wrapped audio tools for the voice tests and reads back what they did.
 * InstallTools puts the wrapper program under tool names, StartRecording makes the folder whose
 * presence turns recording on, and RecordedCalls parses the records once the tools have run, so
 * they are called in that order. A separate set of helper tools, run through RunHelperTool, makes
 * the sample clips and measures audio. Clips, WriteScratchFile and ProbeAudio share one store with
 * a temporary folder, so whichever is called first also makes the clips.
 */
#include "tests/voice/tools/voice_tool_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/test_paths.h"

namespace xt::test::voice {

namespace {

// A code page 936 path as the file system library's path (UTF-8 on Linux, UTF-16 on Windows), and back.
std::filesystem::path FsPath(std::string_view cp936) { return std::filesystem::path(Cp936ToUtf16(cp936)); }
std::string Cp936Of(const std::filesystem::path& path) { return Utf16ToCp936(path.u16string()); }

std::string HelperTool(std::string_view tool) {
  return JoinPath(JoinPath(BinDirectory(), "voice-tools"), ToolFileName(tool));
}

// Must be installed under a tool's name before use: run as xt_voice_tool it finds no target for
// that name and ends with 126.
std::string WrapperProgram() { return JoinPath(BinDirectory(), ToolFileName("xt_voice_tool")); }

std::vector<Text> Words(const std::vector<std::string>& words) {
  std::vector<Text> texts;
  for (const std::string& word : words) texts.emplace_back(word);
  return texts;
}

// ffmpeg's words for making a clip quietly, overwriting what an earlier run left.
std::vector<std::string> Quiet(std::vector<std::string> words) {
  // The options go in front so that the caller's list can end with the output file. With -nostdin
  // ffmpeg cannot ask about an existing output, so -y has to answer for it.
  words.insert(words.begin(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
  return words;
}

// The lines of a text, without their line ends; empty lines are left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end runs to the end of the text. "a\r\n\nb" gives "a" and "b":
    // the second line is empty and dropped, and after "b" start is 6, past the size of 5, which
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string ToolFileName(std::string_view tool) {
  std::string name(tool);
  if (platform::kPathSeparator == '\\') name += ".exe";
  return name;
}

std::string CornFolder(std::string_view runDirectory) { return JoinPath(JoinPath(runDirectory, "main"), "corn"); }

bool InstallTools(std::string_view folder, const std::vector<std::string>& tools, std::string* error) {
  if (!MakeFolders(folder)) {
    *error = "cannot make " + std::string(folder);
    return false;
  }
  for (const std::string& tool : tools) {
    std::filesystem::path target = FsPath(JoinPath(folder, ToolFileName(tool)));
    std::error_code failure;
    // Neither the hard link nor the plain copy below replaces an existing file, so an earlier
    // install has to go first. An error here is not checked, since the link call sets the code
    // anew; a target that could not be removed makes both later steps fail.
    std::filesystem::remove(target, failure);
    std::filesystem::create_hard_link(FsPath(WrapperProgram()), target, failure);
    if (failure) {
      failure.clear();
      std::filesystem::copy_file(FsPath(WrapperProgram()), target, failure);
    }
    if (failure) {
      *error = "cannot install " + tool + " from " + WrapperProgram() + ": " + failure.message();
      return false;
    }
  }
  return true;
}

bool RunHelperTool(std::string_view tool, const std::vector<std::string>& words) {
  // The wrapper passes on the real tool's exit code, and its own failures end with 125 to 127, so
  // those count as false here too.
  platform::ProcessOutcome outcome = platform::RunProcess(HelperTool(tool), Words(words));
  return outcome.started && outcome.exitCode == 0;
}

std::string SilkCodecProblem() {
  if (platform::PathExists(SourcePath("tests/voice/tools/node_modules/silk-wasm/package.json"))) return {};
  return "the silk stand-ins need the npm package silk-wasm in tests/voice/tools/node_modules: run scripts/setup.sh "
         "(it runs npm ci there)";
}

void StartRecording(std::string_view toolFolder) {
  std::filesystem::path calls = FsPath(JoinPath(toolFolder, kCallsFolderName));
  std::error_code ignored;
  // Removing the whole folder also clears the ".out" files that hold the tools' output. The folder
  // must be back before the next tool starts, because a wrapper that finds no such folder runs its
  // tool without recording.
  std::filesystem::remove_all(calls, ignored);
  std::filesystem::create_directories(calls, ignored);
}

std::vector<ToolCall> RecordedCalls(std::string_view toolFolder) {
  std::string calls = JoinPath(toolFolder, kCallsFolderName);
  std::vector<ToolCall> recorded;
  for (const std::string& name : FolderEntries(calls)) {
    // The ".out" files with the tools' output lie beside the records and are passed over. The
    // result keeps the name order of FolderEntries, so the order of calls rests on how the records
    // are named.
    if (!name.ends_with(kCallFileExtension)) continue;
    Bytes content;
    ToolCall call;
    if (!platform::ReadWholeFile(JoinPath(calls, name), &content) || !ParseToolCall(content.view(), &call)) {
      // Replaces the whole call, so nothing from a half-parsed record is left in it.
      call = ToolCall{"unreadable record " + name, {}, {}};
    }
    recorded.push_back(std::move(call));
  }
  return recorded;
}

std::vector<std::string> FolderEntries(std::string_view folder) {
  std::vector<std::string> names;
  std::error_code failure;
  // When the folder cannot be opened the iterator equals the end one, so the loop does not run and
  // the list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder), failure)) {
    names.push_back(Cp936Of(entry.path().filename()));
  }
  // Directory iteration has no specified order; sorting makes results comparable between runs.
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeFolders(std::string_view folder) {
  std::error_code ignored;
  std::filesystem::create_directories(FsPath(folder), ignored);
  // create_directories returns false for a folder that was already there, so the answer comes from
  // looking at the folder afterwards.
  return platform::DirectoryExists(folder);
}

bool CopyFile(std::string_view from, std::string_view to) {
  Bytes content;
  return platform::ReadWholeFile(from, &content) && platform::WriteWholeFile(to, content.data(), content.size());
}

std::string FileContent(std::string_view path) {
  Bytes content;
  return platform::ReadWholeFile(path, &content) ? std::string(content.view()) : std::string();
}

namespace {

// Keeps the temporary folder together with the paths into it, so the clip files last as long as
// the paths that name them.
struct ClipStore {
  TemporaryDirectory folder;
  VoiceClips clips;
};

ClipStore& Store() {
  // Built on the first call and kept until the process ends. A path is entered only after its tool
  // succeeded, and a clip made from another is tried only when that one exists: the WAV feeds the
  // PCM and the AMR, and the PCM feeds the silk.
  static const std::unique_ptr<ClipStore> store = [] {
    auto made = std::make_unique<ClipStore>();
    VoiceClips& clips = made->clips;
    clips.seconds = 2;
    std::string wav = made->folder.File("tone.wav");
    std::string pcm = made->folder.File("tone.pcm");
    std::string amr = made->folder.File("tone.amr");
    std::string silk = made->folder.File("tone.silk");
    if (RunHelperTool("ffmpeg", Quiet({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ar", "24000", "-ac",
                                       "1", wav}))) {
      clips.wav = wav;
    }
    if (!clips.wav.empty() && RunHelperTool("ffmpeg", Quiet({"-i", wav, "-f", "s16le", "-ar", "24000", "-ac", "1", pcm}))) {
      clips.pcm = pcm;
    }
    // AMR-NB is defined for 8 kHz mono only, and 12.2k is one of its fixed bit rates, so the 24
    // kHz tone is resampled here.
    if (!clips.wav.empty() &&
        RunHelperTool("ffmpeg", Quiet({"-i", wav, "-ar", "8000", "-ab", "12.2k", "-ac", "1", amr}))) {
      clips.amr = amr;
    }
    if (!clips.pcm.empty() && SilkCodecProblem().empty() &&
        RunHelperTool("silk_v3_encoder", {pcm, silk, "-tencent"})) {
      clips.silk = silk;
    }
    return made;
  }();
  return *store;
}

}  // namespace

const VoiceClips& Clips() { return Store().clips; }

std::string WriteScratchFile(std::string_view name, std::string_view content) {
  std::string path = Store().folder.File(name);
  platform::WriteWholeFile(path, content.data(), content.size());
  return path;
}

AudioProbe ProbeAudio(std::string_view file) {
  AudioProbe probe;
  // RunHelperTool hands back no output, so ffprobe writes to files. They are emptied first because
  // the names are reused, and a probe must not read the figures of the one before.
  std::string report = WriteScratchFile("probe.txt", "");
  std::string frames = WriteScratchFile("frames.txt", "");
  if (!RunHelperTool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration",
                                 "-of", "default=noprint_wrappers=1", "-o", report, std::string(file)}) ||
      !RunHelperTool("ffprobe", {"-v", "error", "-show_frames", "-show_entries", "frame=nb_samples", "-of", "csv=p=0",
                                 "-o", frames, std::string(file)})) {
    return probe;
  }
  bool duration = false;
  for (const std::string& line : Lines(FileContent(report))) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key == "codec_name") probe.codec = value;
    if (key == "sample_rate") probe.sampleRate = std::atoi(value.c_str());
    if (key == "channels") probe.channels = std::atoi(value.c_str());
    if (key == "duration") {
      // Only the format section is asked for a duration, so this is the container's figure and not
      // a stream's.
      probe.containerSeconds = std::atof(value.c_str());
      duration = true;
    }
  }
  long long samples = 0;
  // One number per line, the samples of one decoded frame. For example, 100 AMR frames of 160
  // samples make 16000, which at 8000 Hz is 2.0 seconds.
  for (const std::string& line : Lines(FileContent(frames))) samples += std::atoll(line.c_str());
  if (probe.sampleRate > 0) probe.seconds = static_cast<double>(samples) / probe.sampleRate;
  probe.ok = duration && !probe.codec.empty() && samples > 0;
  return probe;
}

}  // namespace xt::test::voice
