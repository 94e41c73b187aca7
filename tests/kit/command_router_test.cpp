// The command router: which command a message reaches and with which arguments (a table over exact and prefix
// commands, blanks of both widths, the option that needs none, first match wins, own messages), registration that is
// refused, the hooks' order and their stop, a handler that throws, and a reply through the host. The host is the
// in-process recording stand-in.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "hostapi/host_api.h"
#include "kit/command_router.h"

namespace {

using xt::host::Utf8ToCp936;
using xt::kit::CommandCall;
using xt::kit::CommandOutcome;
using xt::kit::CommandRouter;

constexpr int64_t kBot = 10001;
constexpr int64_t kMember = 20001;
constexpr int64_t kGroup = 30001;

// A group message record whose text lives in the fixture.
struct Message {
  // messageContent points into text_, so it is set once text_ holds its final value. A copied or
  // moved Message would still carry a pointer into the object it came from, so use each one where
  // it was built.
  explicit Message(std::string text, int64_t sender = kMember, int64_t compare = 0) : text_(std::move(text)) {
    record.senderAccount = sender;
    record.botAccount = kBot;
    record.groupNumber = kGroup;
    record.compareAccount = compare;
    record.messageContent = text_.c_str();
  }
  XtGroupMessageEvent record{};
  xt::kit::GroupMessage view() const { return xt::kit::GroupMessage(record); }

 private:
  std::string text_;
};

class KitRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    xt::host::ResetStandIns();
    xt::host::SetExpectedKey("key");
    api_.Init(xt::hostapi::ApiDescription(xt::host::ApiDescription()), xt::hostapi::PluginKey("key"));
  }
  void TearDown() override { xt::host::ResetStandIns(); }

  // A handler that writes down which command ran and what it received, and answers `result`.
  CommandRouter::Handler Note(std::string name, int32_t result = 0) {
    // name and result are captured by value because the handler outlives this call. this is
    // captured too, which holds as long as the router is a local of the test and goes before the
    // fixture. An entry reads name(word|arguments), such as "roll(.r|2d6)".
    return [this, name, result](const CommandCall& call) {
      calls_.push_back(name + "(" + std::string(call.word) + "|" + std::string(call.arguments) + ")");
      return result;
    };
  }

  xt::hostapi::HostApi api_;
  std::vector<std::string> calls_;
};

TEST_F(KitRouter, MessagesReachTheirCommands) {
  CommandRouter router(api_);
  ASSERT_TRUE(router.Exact(u"星糖", Note("name")));
  ASSERT_TRUE(router.Prefix({u".r", u"。r"}, Note("roll", 5)));
  // Without the required blank, the argument may follow the word directly: "天气北京" gives "北京", the
  // same as "天气 北京 ".
  ASSERT_TRUE(router.Prefix(u"天气", Note("weather"), {.blankRequired = false}));
  ASSERT_TRUE(router.Prefix(u".rank", Note("rank")));     // after ".r", which does not take ".rank"
  ASSERT_TRUE(router.Prefix(u".r 2", Note("shadowed")));  // after ".r", which takes all it would: the first wins
  ASSERT_TRUE(router.Exact(u"星糖 ", Note("spaced")));     // another word than "星糖"

  struct Case {
    const char* message;  // UTF-8
    std::string call;     // UTF-8; empty: no command runs
    // Zero is both the answer of a plain Note handler and that of a message no command takes, so
    // the result alone can't tell them apart; the call list does.
    int32_t result = 0;
  } cases[] = {
      {"星糖", "name(星糖|)"},
      {"星糖 ", "spaced(星糖 |)"},  // exact means every byte
      {" 星糖", ""},
      {"星糖星糖", ""},
      {".r 2d6", "roll(.r|2d6)", 5},
      {".r", "roll(.r|)", 5},
      {".r   100d1000  ", "roll(.r|100d1000)", 5},
      {".r　2d6　", "roll(.r|2d6)", 5},  // full-width spaces
      {"。r d20", "roll(。r|d20)", 5},
      {".rank", "rank(.rank|)"},
      {".rank 3", "rank(.rank|3)"},
      {".r\t2d6", ""},  // a tab is no blank
      {".R 2d6", ""},   // no case folding
      {"天气北京", "weather(天气|北京)"},
      {"天气 北京 ", "weather(天气|北京)"},
      {"天气", "weather(天气|)"},
      {"hello", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    calls_.clear();
    Message message(Utf8ToCp936(c.message));
    EXPECT_EQ(router.Dispatch(message.view()), c.result) << c.message;
    std::vector<std::string> expected;
    // An empty call leaves expected empty, so the comparison below also proves that no handler
    // ran.
    if (!c.call.empty()) expected.push_back(Utf8ToCp936(c.call));
    EXPECT_EQ(calls_, expected) << c.message;
  }
}

TEST_F(KitRouter, OwnMessagesAreNotRouted) {
  CommandRouter router(api_);
  int hooks = 0;
  // The count is above zero after the increment, so this hook counts and always lets the command
  // go on.
  router.Before([&hooks](const CommandCall&) { return ++hooks > 0; });
  router.Exact(u"ping", Note("ping"));
  struct Case {
    const char* what;
    int64_t sender;
    int64_t compare;
    bool routed;
  } cases[] = {
      {"a member", kMember, 0, true},
      {"the bot itself", kBot, 0, false},
      {"the compare account", kMember, kMember, false},
      {"the compare account is the bot", kBot, kBot, false},
  };
  for (const Case& c : cases) {
    calls_.clear();
    hooks = 0;
    // The temporary Message lives to the end of the full expression, so its text stays valid
    // throughout Dispatch.
    router.Dispatch(Message("ping", c.sender, c.compare).view());
    EXPECT_EQ(calls_.size(), c.routed ? 1u : 0u) << c.what;
    EXPECT_EQ(hooks, c.routed ? 1 : 0) << c.what << ": no hook runs for an own message";
  }
  // With the option off, a message the bot sent itself reaches the command, unlike the second case
  // above.
  CommandRouter answersItself(api_, {.ignoreOwnMessages = false});
  answersItself.Exact(u"ping", Note("ping"));
  calls_.clear();
  answersItself.Dispatch(Message("ping", kBot).view());
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(KitRouter, RefusedRegistrations) {
  CommandRouter router(api_);
  EXPECT_FALSE(router.Exact(u"", Note("empty")));
  // One empty word refuses the whole list; the usable "a" beside it must not be registered either.
  EXPECT_FALSE(router.Prefix({u"a", u""}, Note("one empty")));
  EXPECT_FALSE(router.Prefix(std::initializer_list<xt::kit::TextIn>{}, Note("no words")));
  EXPECT_FALSE(router.Exact(u"x", CommandRouter::Handler()));
  EXPECT_FALSE(router.Before(CommandRouter::BeforeHook()));
  EXPECT_FALSE(router.After(CommandRouter::AfterHook()));
  // None of them was added: an empty message, and "a", reach nothing.
  EXPECT_EQ(router.Dispatch(Message("").view()), 0);
  EXPECT_EQ(router.Dispatch(Message("a").view()), 0);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(KitRouter, HooksRunInOrderAndMayStop) {
  CommandRouter router(api_);
  std::vector<std::string> seen;
  // Returning false stops the call: for "say blocked" the second hook and the handler are skipped,
  // yet the After hook still runs, with stopped set and result 0.
  router.Before([&seen](const CommandCall& call) {
    seen.push_back("before 1");
    return call.arguments != "blocked";
  });
  router.Before([&seen](const CommandCall&) {
    seen.push_back("before 2");
    return true;
  });
  router.After([&seen](const CommandCall& call, const CommandOutcome& outcome) {
    seen.push_back("after " + std::string(call.arguments) + (outcome.handled ? " handled" : "") +
                   (outcome.stopped ? " stopped" : "") + (outcome.failed ? " failed" : "") + " " +
                   std::to_string(outcome.result));
  });
  router.Prefix(u"say", [&seen](const CommandCall& call) -> int32_t {
    seen.push_back("handler");
    // A throw after the handler was entered leaves both handled and failed set, and the result is
    // 0 instead of 9.
    if (call.arguments == "throw") throw std::runtime_error("boom");
    return 9;
  });

  struct Case {
    const char* message;
    int32_t result;
    std::vector<std::string> seen;
  } cases[] = {
      {"say hi", 9, {"before 1", "before 2", "handler", "after hi handled 9"}},
      {"say blocked", 0, {"before 1", "after blocked stopped 0"}},
      {"say throw", 0, {"before 1", "before 2", "handler", "after throw handled failed 0"}},
      {"other", 0, {}},  // no command: no hook
  };
  for (const Case& c : cases) {
    seen.clear();
    EXPECT_EQ(router.Dispatch(Message(c.message).view()), c.result) << c.message;
    EXPECT_EQ(seen, c.seen) << c.message;
  }
}

TEST_F(KitRouter, AHookThatThrowsFailsTheCall) {
  CommandRouter router(api_);
  bool failedSeen = false;
  router.Before([](const CommandCall&) -> bool { throw std::logic_error("hook"); });
  // failedSeen starts false, so the test also fails if the After hook is not run once a Before
  // hook has thrown.
  router.After([&failedSeen](const CommandCall&, const CommandOutcome& outcome) { failedSeen = outcome.failed; });
  router.Exact(u"x", Note("x", 4));
  EXPECT_EQ(router.Dispatch(Message("x").view()), 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(failedSeen);
}

TEST_F(KitRouter, ReplyAnswersInTheGroupAsTheBot) {
  CommandRouter router(api_);
  xt::host::SetAnswer("发送群消息", {.text = "receipt"});
  xt::Text receipt;
  router.Prefix(u"echo", [&receipt](const CommandCall& call) {
    // The first reply sends bytes taken from the message and the second a UTF-16 literal; both
    // must arrive at the host as code page 936.
    receipt = call.Reply(call.arguments);
    call.Reply(u"好的");
    return 0;
  });
  router.Dispatch(Message(Utf8ToCp936("echo 你好")).view());
  EXPECT_EQ(receipt, "receipt");
  auto sends = xt::host::RecordedCallsTo("发送群消息");
  ASSERT_EQ(sends.size(), 2u);
  for (const xt::host::RecordedCall& send : sends) {
    EXPECT_TRUE(send.keyMatches);
    EXPECT_EQ(send.arguments.at(0).integer, kBot);
    EXPECT_EQ(send.arguments.at(1).integer, kGroup);
  }
  EXPECT_EQ(sends[0].arguments.at(2).bytes, Utf8ToCp936("你好"));
  EXPECT_EQ(sends[1].arguments.at(2).bytes, Utf8ToCp936("好的"));
}

}  // namespace
