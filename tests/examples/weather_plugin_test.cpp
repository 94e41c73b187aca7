// The weather example (examples/weather) loaded by xingtang-host, asking a weather service on a loopback server: its
// answers to a table of group messages, the queries the service received (the city percent-encoded, whatever it
// holds), the answer and the log line for each way the service or the settings can fail, and the settings file it
// writes once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/examples/host_run.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

namespace xt::test {
namespace {

// Three distinct numbers, so that a mixed-up account or group fails the comparisons in RunWith.
constexpr int64_t kBot = 10001;
constexpr int64_t kMember = 20001;
constexpr int64_t kGroup = 30001;

// The tests share one server without TLS, started once for the suite, and each reply gets its own
// route on it. Every run of the host gets its own temporary folder, so settings and logs never
// carry over from one run to the next.
class WeatherPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LocalHttpServer(LocalHttpServer::Options{.tls = false}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A run with the data folder holding `settings` (none when empty) and one group message per text (UTF-8) after
  // enable. The messages sent, by event (event 1 is enable), and the lines logged.
  struct Run {
    HostRun host;
    // Indexed by the host's event index: message k of the list (from 0) is event k + 2, because
    // enable comes first.
    std::vector<std::vector<std::string>> sent;
    std::vector<std::string> logged;
    // Empty also when the run left no settings file.
    std::string settingsAfter;
  };
  // Lays out the folder, writes the scenario, runs the host once, then sorts the logged calls by
  // the event they followed. Settings must be in place before the run, since the plugin may read
  // or write them as early as enable.
  static Run RunWith(const TemporaryDirectory& folder, const std::string& settings,
                     const std::vector<std::string>& messages, int64_t sender = kMember) {
    std::string data = folder.File("data");
    EXPECT_TRUE(platform::CreateDirectoryAt(data));
    std::string settingsPath = JoinPath(data, "settings.json");
    if (!settings.empty()) {
      EXPECT_TRUE(WriteText(settingsPath, settings));
    }
    // The explicit array() keeps "events" an array while it holds a single element; bare braces
    // would leave the choice between array and object to the library's deduction.
    nlohmann::json scenario = {{"host", {{"bot", kBot}, {"dataDirectory", "data"}}},
                               {"events", nlohmann::json::array({{{"event", "enable"}}})}};
    for (const std::string& message : messages) {
      scenario["events"].push_back({{"event", "groupMessage"},
                                    {"senderAccount", sender},
                                    {"groupNumber", kGroup},
                                    {"messageContent", message}});
    }
    std::string path = folder.File("scenario.json");
    EXPECT_TRUE(WriteText(path, scenario.dump(2)));
    Run run;
    run.host = RunHost(folder, ExamplePluginPath("weather"), path);
    // One message gives size 3: slot 0 for calls before any event, slot 1 for enable, slot 2 for
    // the message. The at() below throws on an index beyond that.
    run.sent.resize(messages.size() + 2);
    int event = 0;
    for (const nlohmann::json& entry : run.host.entries) {
      // The log is read in order, so a call belongs to the last event entry before it.
      if (entry["type"] == "event") event = entry["index"];
      if (entry["type"] != "call") continue;
      if (entry["api"] == "发送群消息") {
        EXPECT_EQ(Argument(entry, "account"), kBot);
        EXPECT_EQ(Argument(entry, "group"), kGroup);
        run.sent.at(event).push_back(Argument(entry, "message"));
      }
      if (entry["api"] == "输出日志") run.logged.push_back(Argument(entry, "text"));
    }
    Bytes content;
    if (platform::ReadWholeFile(settingsPath, &content)) run.settingsAfter = std::string(content.view());
    return run;
  }

  // dump() writes the compact form without spaces, which the first test compares byte for byte
  // with the file after the run.
  static std::string Settings(const std::string& url) { return nlohmann::json({{"url", url}}).dump(); }

  static LocalHttpServer* server_;
};
LocalHttpServer* WeatherPlugin::server_ = nullptr;

TEST_F(WeatherPlugin, AnswersFromTheService) {
  ASSERT_TRUE(server_->started()) << server_->failure();
  std::string route = server_->Route({.headers = {{"Content-Type", "application/json; charset=utf-8"}},
                                      .body = R"({"weather": "晴", "temperature": 23.5, "wind": "北风"})"});
  struct Case {
    const char* message;
    const char* answer;  // empty: none
    const char* query;   // what the service receives; empty: no request
  } cases[] = {
      {"天气 北京", "北京：晴，23.5°C", "?city=%E5%8C%97%E4%BA%AC"},
      {"天气　上海　", "上海：晴，23.5°C", "?city=%E4%B8%8A%E6%B5%B7"},  // full-width spaces
      {"天气 a&b=c #d/e", "a&b=c #d/e：晴，23.5°C", "?city=a%26b%3Dc%20%23d%2Fe"},
      {"天气", "用法：天气 城市，例如 天气 北京", ""},
      {"天气预报", "", ""},  // another word
      {"hello", "", ""},
  };
  // All messages go through a single run, so the requests can be compared as one ordered list.
  std::vector<std::string> messages;
  for (const Case& c : cases) messages.emplace_back(c.message);
  // The settings' URL already holds a query: the city is added with "&".
  TemporaryDirectory folder;
  Run run = RunWith(folder, Settings(server_->Url(route + "?units=metric")), messages);
  ASSERT_EQ(run.host.exitCode, 0) << run.host.text;

  std::vector<std::string> queries;
  for (const RecordedRequest& request : server_->Requests(route)) {
    EXPECT_EQ(request.method, "GET");
    // The target starts with the route, so what remains is the query from its "?" on.
    queries.push_back(request.target.substr(route.size()));
  }
  std::vector<std::string> expectedQueries;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.message);
    std::vector<std::string> expected;
    if (*c.answer != '\0') expected.emplace_back(c.answer);
    EXPECT_EQ(run.sent[k + 2], expected);
    // The table's queries start with "?", which is skipped here: "?city=a" is expected as
    // "?units=metric&city=a".
    if (*c.query != '\0') expectedQueries.push_back(std::string("?units=metric&") + (c.query + 1));
  }
  // Comparing the whole list also proves that the messages with an empty query caused no request.
  EXPECT_EQ(queries, expectedQueries);
  EXPECT_TRUE(run.logged.empty()) << run.host.text;
  EXPECT_EQ(run.settingsAfter, Settings(server_->Url(route + "?units=metric"))) << "an existing file stays";
}

TEST_F(WeatherPlugin, TellsWhyThereIsNoAnswer) {
  ASSERT_TRUE(server_->started()) << server_->failure();
  // The routes are registered while this table is built, before the first run. Texts ending in "（"
  // stop where a variable detail follows.
  struct Case {
    const char* what;
    std::string settings;
    const char* logged;  // after "天气：查不到北京的天气："; or the whole line when it starts with "天气："
  } cases[] = {
      {"a server error", Settings(server_->Url(server_->Route({.status = 500, .body = "{}"}))), "服务回答了状态 500"},
      {"not JSON", Settings(server_->Url(server_->Route({.body = "<html>晴</html>"}))), "回答里没有天气"},
      {"no weather in it", Settings(server_->Url(server_->Route({.body = R"({"temperature": 3})"}))), "回答里没有天气"},
      {"an answer beyond 64 KiB", Settings(server_->Url(server_->Route({.body = "x", .repeat = 70000}))),
       "回答不完整（"},
      {"nobody listens",
       Settings("http://127.0.0.1:" + std::to_string(server_->refusedPort()) + "/weather"), "服务没有回答（"},
      {"no url in the settings", R"({"address": "x"})", "天气：设置文件 settings.json 里没有 url"},
      {"settings that are no JSON", "url = x", "天气：设置文件 settings.json 里没有 url"},
      {"the settings as first written", "{\"url\": \"\"}\n", "天气：设置文件 settings.json 里没有 url"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory folder;
    Run run = RunWith(folder, c.settings, {"天气 北京"});
    ASSERT_EQ(run.host.exitCode, 0) << run.host.text;
    // The group gets the same short answer whatever went wrong; the reason goes only to the log.
    EXPECT_EQ(run.sent[2], std::vector<std::string>{"查不到北京的天气"});
    ASSERT_EQ(run.logged.size(), 1u) << run.host.text;
    std::string logged = c.logged;
    // "回答里没有天气" becomes "天气：查不到北京的天气：回答里没有天气", while a text that already starts with "天气：" is
    // taken as the whole line.
    if (logged.rfind("天气：", 0) != 0) logged = "天气：查不到北京的天气：" + logged;
    // Only the beginning is compared, so a detail after the expected text does not matter.
    EXPECT_EQ(run.logged[0].substr(0, logged.size()), logged);
    EXPECT_EQ(run.logged[0].find("127.0.0.1"), std::string::npos) << "the service's address is not logged";
  }
}

TEST_F(WeatherPlugin, WritesItsSettingsOnceAndIgnoresItsOwnMessages) {
  TemporaryDirectory folder;
  // Empty settings mean that no file exists before the run, and kBot as sender makes the message
  // the bot's own.
  Run run = RunWith(folder, "", {"天气 北京"}, kBot);
  ASSERT_EQ(run.host.exitCode, 0) << run.host.text;
  EXPECT_EQ(run.settingsAfter, "{\"url\": \"\"}\n");
  // A single line also shows that the message went unhandled: with an empty url, handling it would
  // have logged the missing url as a second line.
  ASSERT_EQ(run.logged.size(), 1u) << run.host.text;
  EXPECT_EQ(run.logged[0].rfind("天气：已写入设置文件 ", 0), 0u) << run.logged[0];
  EXPECT_TRUE(run.sent[2].empty()) << "the bot's own message is not answered, and nothing is fetched";

  // Stays null when the log has no info entry; the lookups below then yield null, so the
  // comparisons fail instead of throwing.
  nlohmann::json info;
  for (const nlohmann::json& entry : run.host.entries) {
    if (entry["type"] == "info") info = entry;
    EXPECT_NE(entry["type"], "warning") << entry.dump();
  }
  EXPECT_EQ(info["name"], "天气");
  // Arrays compare element by element, so the order of the callbacks counts too.
  EXPECT_EQ(info["callbacks"], nlohmann::json::parse(R"(["group message", "enable"])"));
  EXPECT_EQ(info["permissions"].size(), 3u);
}

}  // namespace
}  // namespace xt::test
