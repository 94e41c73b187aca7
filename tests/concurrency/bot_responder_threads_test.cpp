// The responder under concurrent host threads, through the built library: 16 threads deliver the trigger message
// while another thread keeps calling the enable callback, which replaces the plugin data directory each time, and
// (second test) while other threads keep registering the plugin again with changing keys. Under ThreadSanitizer a
// read of a freed directory or key, or an unguarded module text, fails the run; everywhere the counts must add up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "platform/files.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

namespace {

using xt::test::LoadedPlugin;
using xt::test::LocalHttpServer;

constexpr int kMessageThreads = 16;
constexpr int kMessagesPerThread = 6;
constexpr int64_t kBot = 777;
constexpr int64_t kGroup = 888;

xt::host::Answer TextAnswer(std::string text) {
  xt::host::Answer answer;
  answer.text = std::move(text);
  return answer;
}

class ResponderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server().started()) << server().failure();
    ASSERT_TRUE(plugin_.loaded()) << plugin_.path();
    xt::host::ResetStandIns();
    image_ = std::string(3000, '\0');
    for (std::size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<char>(i * 13);
    url_ = server().Url(server().Route({.body = image_}));
    // Two data directories, each with a list that names the image; the enable callback alternates between them,
    // once with and once without the final separator.
    for (int i = 0; i < 2; ++i) {
      std::string folder = folder_.File("data" + std::to_string(i));
      ASSERT_TRUE(xt::platform::CreateDirectoryAt(folder));
      std::string list = xt::test::JoinPath(folder, "img.txt");
      ASSERT_TRUE(xt::platform::WriteWholeFile(list, url_.data(), url_.size()));
      directories_.push_back(i == 0 ? xt::test::JoinPath(folder, "") : folder);
    }
    std::vector<std::string> directories = directories_;
    auto turn = std::make_shared<std::atomic<unsigned>>(0);
    ASSERT_TRUE(xt::host::SetAnswerFunction("取插件数据目录", [directories, turn](const xt::host::RecordedCall&) {
      return std::optional<xt::host::Answer>(TextAnswer(directories[turn->fetch_add(1) % directories.size()]));
    }));
    description_ = xt::host::ApiDescription();
    plugin_.Initialise(description_.c_str(), "key-a");
    ASSERT_NE(plugin_.callbacks().groupMessage, nullptr);
    callbacks_ = plugin_.callbacks();
    callbacks_.enable();
  }
  void TearDown() override { xt::host::ResetStandIns(); }

  static LocalHttpServer& server() { return LocalHttpServer::Shared(); }

  // Delivers the trigger from `threads` threads while `background` runs on another until they are done.
  template <typename Background>
  void DeliverWhile(Background background) {
    std::atomic<bool> done{false};
    std::thread other([&] {
      while (!done.load()) background();
    });
    std::vector<std::thread> threads;
    std::string content = xt::host::Utf8ToCp936("星糖");
    for (int t = 0; t < kMessageThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int m = 0; m < kMessagesPerThread; ++m) {
          XtGroupMessageEvent event{};
          event.senderAccount = 1000 + t;
          event.botAccount = kBot;
          event.groupNumber = kGroup;
          event.messageContent = content.c_str();
          EXPECT_EQ(callbacks_.groupMessage(&event), 0);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    done.store(true);
    other.join();
  }

  void ExpectEveryTriggerAnswered() {
    std::vector<xt::host::RecordedCall> uploads = xt::host::RecordedCallsTo("上传群图片");
    std::vector<xt::host::RecordedCall> sends = xt::host::RecordedCallsTo("发送群消息");
    EXPECT_EQ(uploads.size(), static_cast<std::size_t>(kMessageThreads * kMessagesPerThread));
    EXPECT_EQ(sends.size(), uploads.size());
    for (const xt::host::RecordedCall& upload : uploads) {
      ASSERT_EQ(upload.arguments.size(), 4u);
      EXPECT_EQ(upload.arguments[3].bytes, image_);
      EXPECT_EQ(upload.arguments[1].integer, kGroup);
    }
    EXPECT_TRUE(xt::host::RecordedCallsTo("输出日志").empty());
  }

  LoadedPlugin plugin_;
  xt::test::TemporaryDirectory folder_;
  std::vector<std::string> directories_;
  std::string image_;
  std::string url_;
  std::string description_;
  xt::test::PluginCallbacks callbacks_;
};

TEST_F(ResponderThreads, SixteenThreadsRespondWhileAnotherKeepsEnabling) {
  std::atomic<int> enables{0};
  DeliverWhile([&] {
    callbacks_.enable();
    enables.fetch_add(1);
  });
  EXPECT_GT(enables.load(), 0);
  ExpectEveryTriggerAnswered();
}

TEST_F(ResponderThreads, RegistrationAgainWhileResponding) {
  // 初始化 again and again, with alternating keys: the key every host call carries is always one of them, and two
  // concurrent registrations never free the same information text. The reply is not read here: a concurrent call
  // may already have replaced it.
  XtInitialiseFunction initialise = plugin_.initialiseFunction();
  std::atomic<unsigned> round{0};
  std::thread second([&] {
    for (int i = 0; i < 50; ++i) initialise(description_.c_str(), i % 2 == 0 ? "key-a" : "key-b");
  });
  DeliverWhile([&] { initialise(description_.c_str(), (round.fetch_add(1) % 2) == 0 ? "key-b" : "key-a"); });
  second.join();
  ExpectEveryTriggerAnswered();
  for (const xt::host::RecordedCall& call : xt::host::RecordedCalls()) {
    EXPECT_TRUE(call.key == "key-a" || call.key == "key-b") << call.apiName << ": " << call.key.size();
  }
  // After the storm the reply is whole again.
  std::string reply = plugin_.Initialise(description_.c_str(), "key-a");
  EXPECT_NE(reply.find("\"groupmsaddres\":"), std::string::npos);
}

}  // namespace
