// The code samples of the documentation. Every C, C++ and CMake block of README.md and docs/*.md must be compiled
// code: one of the marked examples of the sources below (a block between "// example: <name>" and "// end" lines,
// or between "// -- example begin" and "// -- example end"), or a run of whole lines of a file the build compiles.
// The samples that have no other home are compiled here, and run against the substitute host's stand-ins where they
// call the host.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "contract/host_contract.h"
#include "host/stand_in_host.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/test_paths.h"

// ---------------------------------------------------------------------------------------------------------------------
// Samples compiled here
// ---------------------------------------------------------------------------------------------------------------------

// The export as docs/host-contract.md declares it, checked against the contract's type of it.
extern "C" {
// example: export-declaration
const char* XT_HOST_CALL 初始化(const char* apiDescription, const char* pluginKey);
// end
}
static_assert(std::is_same_v<decltype(&初始化), XtInitialiseFunction>);

namespace xt::test::docs {

struct Sent {
  Text receipt;
  Text code;
};

// docs/hostapi.md. The sample starts with its includes; inside the function they add nothing, since the headers are
// included above (each header is included once).
Sent HostApiGuide(const std::string& pluginKey, const std::string& apiDescription, int64_t botAccount,
                  int64_t groupNumber, const Bytes& picture) {
  // example: hostapi-guide
  #include "hostapi/api_catalogue.h"
  #include "hostapi/host_api.h"

  xt::hostapi::ApiCatalogue catalogue;      // the host's APIs by index, for permission checks
  catalogue.Build();                        // once, at module start
  xt::hostapi::HostApi api(&catalogue);     // unbound: nothing is reachable yet
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));  // 初始化's texts

  xt::Text receipt = api.SendGroupMessage(botAccount, groupNumber, "hello");
  xt::Text code = api.UploadGroupImage(botAccount, groupNumber, false, picture);   // "[pic=...,wide=0,high=0,...]"
  // end
  return {receipt, code};
}

// README.md.
Text ReadmeSample(const std::string& pluginKey, const std::string& apiDescription, int64_t botAccount,
                  int64_t groupNumber) {
  // example: readme
  #include "hostapi/host_api.h"

  xt::hostapi::HostApi api;                 // one per plugin, created at module start
  api.Init(xt::hostapi::ApiDescription(apiDescription), xt::hostapi::PluginKey(pluginKey));  // 初始化's texts
  xt::Text receipt = api.SendGroupMessage(botAccount, groupNumber, "hello");
  // end
  return receipt;
}

// docs/voice.md: compiled only, since it runs the host installation's tools (the voice tests run them).
void VoiceGuide(xt::hostapi::HostApi& api) {
  // example: voice-guide
  xt::Bytes silk = api.VoiceToSilk("D:\\voice\\hello.wav");   // 0x02 "#!SILK_V3" ..., or empty
  xt::Bytes mp3 = api.VoiceToMp3("D:\\voice\\hello.silk");    // MP3, or empty
  xt::Bytes amr = api.VoiceToAmr("hello.wav");                 // relative: read from the host's folder
  // end
}

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// Running the samples
// ---------------------------------------------------------------------------------------------------------------------

class DocsSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetStandIns();
    host::SetExpectedKey("sample key");
  }
  void TearDown() override { host::ResetStandIns(); }

  // A call's argument at a position after the PluginKey.
  static const host::RecordedArgument& At(const host::RecordedCall& call, std::size_t position) {
    return call.arguments.at(position - 1);
  }
};

TEST_F(DocsSamples, TheHostApiGuideSendsAndUploads) {
  const std::string picture = "\x89PNG\r\n\x1a\n and the rest of a picture";
  Sent sent = HostApiGuide("sample key", host::ApiDescription(), 10001, 30001, Bytes(picture));

  auto sends = host::RecordedCallsTo("发送群消息");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_TRUE(sends[0].keyMatches);
  EXPECT_EQ(At(sends[0], 1).integer, 10001);
  EXPECT_EQ(At(sends[0], 2).integer, 30001);
  EXPECT_EQ(At(sends[0], 3).bytes, "hello");
  auto uploads = host::RecordedCallsTo("上传群图片");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(At(uploads[0], 4).bytes, picture);
  // The host's image code, completed by the binding's rewrite rule for pictures.
  EXPECT_EQ(std::string(sent.code.view()), uploads[0].resultText.substr(0, uploads[0].resultText.size() - 1) +
                                               ",wide=0,high=0,cartoon=false]");
  EXPECT_TRUE(sent.receipt.empty());  // the stand-in's default Text
}

TEST_F(DocsSamples, TheReadmeSampleSends) {
  host::SetAnswer("发送群消息", {.text = "receipt 7"});
  Text receipt = ReadmeSample("sample key", host::ApiDescription(), 10001, 30001);
  EXPECT_EQ(receipt, "receipt 7");
  auto sends = host::RecordedCallsTo("发送群消息");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(At(sends[0], 3).bytes, "hello");
}

// ---------------------------------------------------------------------------------------------------------------------
// Every block of the documentation is compiled code
// ---------------------------------------------------------------------------------------------------------------------

std::string Read(std::string_view relative) {
  Bytes content;
  if (!platform::ReadWholeFile(SourcePath(relative), &content)) return {};
  return std::string(content.view());
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The marked examples of a source, each without the indentation of its marker line, lines ended by "\n".
std::vector<std::string> MarkedExamples(std::string_view source) {
  std::vector<std::string> examples;
  std::string current;
  bool inside = false;
  std::size_t indent = 0;
  for (const std::string& line : Lines(source)) {
    std::size_t first = line.find_first_not_of(' ');
    std::string_view trimmed = first == std::string::npos ? std::string_view() : std::string_view(line).substr(first);
    if (!inside && (trimmed.starts_with("// example: ") || trimmed == "// -- example begin")) {
      inside = true;
      indent = first;
      current.clear();
    } else if (inside && (trimmed == "// end" || trimmed == "// -- example end")) {
      inside = false;
      examples.push_back(current);
    } else if (inside) {
      current += (line.size() >= indent ? line.substr(indent) : std::string()) + "\n";
    }
  }
  return examples;
}

struct Block {
  std::string page;
  int line = 0;  // of the opening fence
  std::string language;
  std::string text;
};

// The fenced blocks of a page in the languages that compile: c, cpp, c++ and cmake.
std::vector<Block> CodeBlocks(const std::string& page) {
  std::vector<Block> blocks;
  Block current;
  bool inside = false;
  int number = 0;
  for (const std::string& line : Lines(Read(page))) {
    ++number;
    if (!inside && line.starts_with("```")) {
      inside = true;
      current = {page, number, line.substr(3), {}};
    } else if (inside && line == "```") {
      inside = false;
      if (current.language == "c" || current.language == "cpp" || current.language == "c++" ||
          current.language == "cmake") {
        blocks.push_back(current);
      }
    } else if (inside) {
      current.text += line + "\n";
    }
  }
  return blocks;
}

// True when a block is one of the examples, or a run of whole lines of one of the files (each given as "\n" and
// its text, lines ended by "\n").
bool IsCompiledCode(const std::string& block, const std::vector<std::string>& examples,
                    const std::vector<std::string>& files) {
  for (const std::string& example : examples) {
    if (example == block) return true;
  }
  for (const std::string& file : files) {
    if (file.find("\n" + block) != std::string::npos) return true;
  }
  return false;
}

// The pages, from the build: every docs/*.md and README.md, separated by "|".
std::vector<std::string> Pages() {
  std::vector<std::string> pages;
  std::string_view list = XT_DOC_PAGES;
  while (!list.empty()) {
    std::size_t bar = list.find('|');
    pages.emplace_back(list.substr(0, bar));
    list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
  }
  return pages;
}

TEST(DocsCodeBlocks, EveryBlockIsCompiledCode) {
  // Sources of marked examples: the guides' example tests and the example plugins.
  const char* const markedSources[] = {
      "tests/examples/docs_samples_test.cpp",
      "tests/json/docs_examples_test.cpp",
      "tests/host/docs_example_test.cpp",
      "tests/http/docs_examples_test.cpp",
      "examples/dice/dice.cpp",
      "examples/weather/weather.cpp",
      "tests/kit/docs_examples_test.cpp",
  };
  // Compiled files a block may quote whole lines of: the host API's operation table, the examples' build, the
  // function that builds a plugin library, and the template project and the project on the SDK's source, which the
  // package tests build.
  const char* const quotedSources[] = {
      "hostapi/operation_table.inc",
      "examples/CMakeLists.txt",
      "cmake/XingtangPlugin.cmake",
      "templates/plugin/CMakeLists.txt",
      "templates/plugin/hello.cpp",
      "tests/package/subproject/CMakeLists.txt",
  };
  std::vector<std::string> examples;
  for (const char* source : markedSources) {
    std::string text = Read(source);
    ASSERT_FALSE(text.empty()) << source;
    for (std::string& example : MarkedExamples(text)) examples.push_back(std::move(example));
  }
  std::vector<std::string> quoted;
  for (const char* source : quotedSources) {
    std::string text;
    for (const std::string& line : Lines(Read(source))) text += line + "\n";
    ASSERT_FALSE(text.empty()) << source;
    quoted.push_back("\n" + text);
  }

  std::vector<std::string> pages = Pages();
  ASSERT_GE(pages.size(), 5u) << XT_DOC_PAGES;
  int checked = 0;
  for (const std::string& page : pages) {
    for (const Block& block : CodeBlocks(page)) {
      ++checked;
      EXPECT_TRUE(IsCompiledCode(block.text, examples, quoted)) << block.page << ":" << block.line << ": this ```" << block.language
                         << " block is not compiled code: make it one of the marked examples of "
                            "tests/examples/docs_samples_test.cpp (or of the files this test names), word for word:\n"
                         << block.text;
    }
  }
  EXPECT_GE(checked, 10) << "the pages hold fewer code blocks than they did";
}

// The checker itself: marked examples are read without their indentation, and a block passes only as a whole example
// or as whole lines of a file.
TEST(DocsCodeBlocks, TheCheckerTellsCompiledCodeApart) {
  std::vector<std::string> examples = MarkedExamples("int a;\n  // example: one\n  int b = 1;\n    int c = 2;\n"
                                                     "  // end\n// -- example begin\nint d;\n// -- example end\n");
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0], "int b = 1;\n  int c = 2;\n");
  EXPECT_EQ(examples[1], "int d;\n");

  const std::vector<std::string> files = {"\nX(a, b)\nX(c, d)\n"};
  struct Case {
    const char* block;
    bool compiled;
  };
  const Case cases[] = {
      {"int b = 1;\n  int c = 2;\n", true},
      {"int d;\n", true},
      {"int b = 1;\n", false},  // part of an example
      {"int b = 1;\n int c = 2;\n", false},
      {"int a;\n", false},      // outside every example
      {"X(c, d)\n", true},
      {"X(a, b)\nX(c, d)\n", true},
      {"(c, d)\n", false},      // part of a line
      {"X(a, b)\nX(c, e)\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCompiledCode(c.block, examples, files), c.compiled) << c.block;
}

}  // namespace
}  // namespace xt::test::docs
