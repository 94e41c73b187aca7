// The demo's scenario (demo/scenario.json) run by xingtang-host on the real plugin, with the demo's pictures served
// from a loopback server: the same run as scripts/demo.sh, checked by its log, by what the server received and by
// the picture the host saved. Also the host's refusal of a damaged copy of the real plugin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/wire_table.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

namespace xt::test {
namespace {

// The demo's pictures (demo/images).
const char* const kDemoImages[] = {"pink-star", "yellow-star", "blue-star"};

std::string ReadText(const std::string& path) {
  Bytes content;
  if (!platform::ReadWholeFile(path, &content)) return {};
  return std::string(content.view());
}

bool WriteText(const std::string& path, const std::string& text) {
  return platform::WriteWholeFile(path, text.data(), text.size());
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    start = end + 1;
  }
  return lines;
}

class DemoScenarioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LocalHttpServer(LocalHttpServer::Options{.tls = false}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->started()) << server_->failure();
    // One route per picture; img.txt lists them the way the demo writes it (CR LF between lines).
    std::string list;
    for (const char* name : kDemoImages) {
      std::string picture = ReadText(SourcePath(std::string("demo/images/") + name + ".png"));
      ASSERT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
      std::string route = server_->Route({.headers = {{"Content-Type", "image/png"}}, .body = picture});
      ASSERT_FALSE(route.empty());
      routes_.push_back({route, picture});
      list += (list.empty() ? "" : "\r\n") + server_->Url(route + "/" + name + ".png");
    }
    out_ = folder_.File("out");
    ASSERT_TRUE(platform::CreateDirectoryAt(out_));
    ASSERT_TRUE(platform::CreateDirectoryAt(JoinPath(out_, "data")));
    imageList_ = list;
    ASSERT_TRUE(WriteText(JoinPath(out_, JoinPath("data", "img.txt")), imageList_));
  }

  // Runs the host program on `plugin` with the demo's scenario; the log goes to a file.
  int RunHost(const std::string& plugin, std::vector<std::string> options = {}) {
    std::vector<Text> words = {Text("--out"), Text(out_), Text("--log"), Text(LogPath())};
    for (const std::string& option : options) words.emplace_back(option);
    words.emplace_back(plugin);
    words.emplace_back(SourcePath("demo/scenario.json"));
    platform::ProcessOutcome outcome = platform::RunProcess(HostProgramPath(), words);
    EXPECT_TRUE(outcome.started);
    return outcome.exitCode;
  }

  std::string LogPath() const { return folder_.File("host.log"); }
  std::string SavedPicture() const { return ReadText(JoinPath(out_, JoinPath("uploads", "0003-picture.png"))); }

  // The one picture the server handed out: every route but one received nothing, that one one GET.
  std::string ServedPicture() const {
    std::string served;
    int requests = 0;
    for (const auto& [route, picture] : routes_) {
      for (const RecordedRequest& request : server_->Requests(route)) {
        ++requests;
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.Header("Referer").empty()) << request.headerLines;
        served = picture;
      }
    }
    EXPECT_EQ(requests, 1) << "the plugin downloads one picture for the one keyword from a member";
    return served;
  }

  struct Route {
    std::string path;
    std::string picture;
  };

  static LocalHttpServer* server_;
  TemporaryDirectory folder_;
  std::string out_;
  std::string imageList_;
  std::vector<Route> routes_;
};

LocalHttpServer* DemoScenarioTest::server_ = nullptr;

TEST_F(DemoScenarioTest, TheLogShowsThePictureSentForTheMemberOnly) {
  ASSERT_EQ(RunHost(PluginLibraryPath()), 0) << ReadText(LogPath());
  std::string log = ReadText(LogPath());
  std::vector<std::string> lines = Lines(log);

  // The lines that must appear, in this order; a line with `next` must be followed directly by that line, so
  // that an event known to make no host call shows none.
  struct Expected {
    const char* start;
    const char* next = nullptr;
  };
  const std::string initialise =
      "initialise 初始化 with " + std::to_string(host::kHostFunctionCount) + " host functions described";
  const Expected expected[] = {
      {"load       "},
      {initialise.c_str()},
      {"  call 1  框架正在初始化(key=***) -> false"},
      {"plugin     星糖 1.0.0 by 墨川 (sdk 3.6.4)"},
      {"  permission 上传群图片: state 1, safe 1, \"测试用\""},
      {"event 1    enable  ("},
      {"  call 2  取插件数据目录(key=***) -> \""},
      {"event 2    groupMessage from 20001 to 10001 in group 30001: \"星糖\"  ("},
      {"  call 3  上传群图片(key=***, account=10001, group=30001, flag=false, picture=<"},
      {"  saved      picture of call 3 ("},
      {"  call 4  发送群消息(key=***, account=10001, group=30001, message=\"[pic,hash="},
      {"event 3    groupMessage from 10001 to 10001 in group 30001: \"星糖\"  (", "  result     0"},
      {"event 4    groupMessage from 20001 to 10001 in group 30001: \"星糖真好吃\"  (", "  result     0"},
      {"unload"},
      {"done       4 events, 4 host calls, 1 upload saved in "},
  };
  std::size_t at = 0;
  for (const Expected& line : expected) {
    while (at < lines.size() && lines[at].rfind(line.start, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << line.start << "\n" << log;
    if (line.next != nullptr) {
      // An event line is followed by the fields the host delivered, then by what the plugin did.
      std::size_t after = at + 1;
      if (after < lines.size() && lines[after].rfind("  fields     ", 0) == 0) ++after;
      ASSERT_LT(after, lines.size());
      EXPECT_EQ(lines[after], line.next) << "after: " << line.start << "\n" << log;
    }
    ++at;
  }
  // The image code the host answered is what the plugin sent, completed by the upload's rewrite rule.
  std::size_t upload = log.find("上传群图片(");
  std::size_t code = log.find("-> \"[pic,hash=", upload);
  ASSERT_NE(code, std::string::npos) << log;
  std::string hash = log.substr(code + 4, log.find(']', code) - code - 4);
  EXPECT_NE(log.find("message=\"" + hash + ",wide=0,high=0,cartoon=false]\", flag=false) -> \"\""), std::string::npos)
      << log;

  // The saved picture is, byte for byte, the one the server handed out; the plugin kept the list it found.
  std::string saved = SavedPicture();
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved, ServedPicture());
  EXPECT_NE(log.find("picture=<" + std::to_string(saved.size()) + " bytes, PNG image>"), std::string::npos) << log;
  EXPECT_EQ(ReadText(JoinPath(out_, JoinPath("data", "img.txt"))), imageList_);
}

TEST_F(DemoScenarioTest, TheJsonLogNamesTheSameCalls) {
  ASSERT_EQ(RunHost(PluginLibraryPath(), {"--json"}), 0) << ReadText(LogPath());
  std::vector<std::string> apis;
  std::vector<int> callEvents;  // the event each call belongs to
  int event = 0;
  nlohmann::json saved;
  nlohmann::json done;
  for (const std::string& line : Lines(ReadText(LogPath()))) {
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << line;
    if (entry["type"] == "event") event = entry["index"];
    if (entry["type"] == "call") {
      apis.push_back(entry["api"]);
      callEvents.push_back(event);
      EXPECT_EQ(entry["keyMatches"], true) << line;
    }
    if (entry["type"] == "saved") saved = entry;
    if (entry["type"] == "done") done = entry;
  }
  EXPECT_EQ(apis, (std::vector<std::string>{"框架正在初始化", "取插件数据目录", "上传群图片", "发送群消息"}));
  EXPECT_EQ(callEvents, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(saved["mediaType"], "PNG image");
  EXPECT_EQ(saved["bytes"], SavedPicture().size());
  EXPECT_EQ(done["events"], 4);
  EXPECT_EQ(done["uploads"], 1);
  EXPECT_EQ(SavedPicture(), ServedPicture());
}

// A plugin file cut short (a copy interrupted halfway) is refused with a clear message, and nothing is delivered.
TEST_F(DemoScenarioTest, ADamagedCopyOfThePluginIsRefused) {
  std::string whole = ReadText(PluginLibraryPath());
  ASSERT_GT(whole.size(), 4096u);
#if defined(_WIN32)
  std::string damaged = folder_.File("xingtang.dll");
#else
  std::string damaged = folder_.File("libxingtang.so");
#endif
  ASSERT_TRUE(WriteText(damaged, whole.substr(0, whole.size() / 2)));
  EXPECT_EQ(RunHost(damaged), 1);
  std::string log = ReadText(LogPath());
  EXPECT_NE(log.find("error      " + damaged + " is not a plugin this host can load: it is cut short: the file has " +
                     std::to_string(whole.size() / 2) + " bytes, but its headers name parts up to byte "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("load "), std::string::npos) << "nothing is loaded\n" << log;
}

}  // namespace
}  // namespace xt::test
