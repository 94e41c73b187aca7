// The keyword image responder and the enable handler through the built library, loaded as a host loads it, with the
// recording stand-in host and the local HTTP server: which messages trigger, the request that goes out, what is
// uploaded and sent, every way a download can fail, and img.txt in all its forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bot/settings.h"
#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "http/web_request.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/support/hostile_http_server.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

namespace {

// The text is used as the host's raw answer bytes. The callers pass ASCII or nothing, so no
// conversion to code page 936 is needed.
xt::host::Answer TextAnswer(std::string text) {
  xt::host::Answer answer;
  answer.text = std::move(text);
  return answer;
}

using xt::host::RecordedCall;
using xt::host::Utf8ToCp936;
using xt::test::LoadedPlugin;
using xt::test::LocalHttpServer;
using xt::test::RecordedRequest;

// Distinctive enough that ExpectOneLogLine can search a log line for it.
constexpr const char* kKey = "responder-secret-key";
// The four accounts and numbers differ, so an argument passed in the wrong place shows up in the
// recorded calls.
constexpr int64_t kSender = 10001;
constexpr int64_t kBot = 20002;
constexpr int64_t kGroup = 30003;
constexpr int64_t kCompare = 40004;

// An image of `n` bytes with every byte value in it, zeros included.
std::string ImageBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // 131 is odd, so each run of 256 bytes takes every value once: 7, 138, 13 and so on. The first
  // zero byte is at index 211, so only images of at least 212 bytes test that a zero does not end
  // the data.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

// A failed read gives a marker rather than an empty string, so that a missing img.txt cannot pass
// for an empty one.
std::string ReadFile(const std::string& path) {
  xt::Bytes content;
  if (!xt::platform::ReadWholeFile(path, &content)) return "<missing>";
  return std::string(content.view());
}

class Responder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server().started()) << server().failure();
    ASSERT_TRUE(plugin_->loaded()) << plugin_->path();
    // The reset comes first, so that leftovers of an earlier test are gone before this test's
    // directory and upload answer go in.
    xt::host::ResetStandIns();
    xt::host::SetPluginDataDirectory(DataDirectory());
    ASSERT_TRUE(xt::host::SetAnswer("上传群图片", TextAnswer("[pic,hash=0123456789ABCDEF]")));
    std::string description = xt::host::ApiDescription();
    // The description string ends with SetUp, so the library cannot count on this pointer when
    // later tests call its callbacks.
    plugin_->Initialise(description.c_str(), kKey);
    ASSERT_NE(plugin_->callbacks().groupMessage, nullptr);
    // Enabling writes the default img.txt into the new folder, which many tests then overwrite
    // through WriteList.
    Enable();
    // Drops what Initialise and Enable made the library call, so each test counts only its own
    // calls.
    xt::host::ClearRecordedCalls();
  }
  void TearDown() override { xt::host::ResetStandIns(); }

  static LocalHttpServer& server() { return LocalHttpServer::Shared(); }
  // Joining an empty name leaves the folder with its final separator. The form without one has its
  // own test, ADirectoryWithoutItsSeparatorIsJoinedWithOne.
  std::string DataDirectory() const { return xt::test::JoinPath(data_.path(), ""); }
  std::string ListPath() const { return data_.File("img.txt"); }
  void Enable() { EXPECT_EQ(plugin_->callbacks().enable(), 0); }

  void WriteList(std::string_view content) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(xt::platform::WriteWholeFile(ListPath(), content.data(), content.size()));
  }
  // A route serving `image` with a 200, written to img.txt as its only line.
  std::string ServeAsOnlyLine(const std::string& image) {
    std::string url = server().Url(server().Route({.headers = {{"Content-Type", "image/png"}}, .body = image}));
    WriteList(url);
    return url;
  }

  // Calls the group message callback once and returns its result. The defaults describe a message
  // that must trigger, so a test overrides only what it is about. The default content is a view of
  // a temporary that lives until the call is over.
  static int32_t Trigger(std::string_view content = Utf8ToCp936("星糖"), int64_t sender = kSender,
                         int64_t compare = kCompare, bool nullContent = false) {
    XtGroupMessageEvent event{};
    // The copy gives the content the terminating zero that c_str needs, and it ends with this
    // function: the library may read it only during the callback.
    std::string text(content);
    event.senderAccount = sender;
    event.botAccount = kBot;
    event.groupNumber = kGroup;
    event.compareAccount = compare;
    event.messageContent = nullContent ? nullptr : text.c_str();
    return plugin_->callbacks().groupMessage(&event);
  }

  static std::vector<RecordedCall> Uploads() { return xt::host::RecordedCallsTo("上传群图片"); }
  static std::vector<RecordedCall> Sends() { return xt::host::RecordedCallsTo("发送群消息"); }
  // Gives the log texts as the host received them, in code page 936. The key travels beside the
  // arguments, so it is not part of these lines.
  static std::vector<std::string> Logs() {
    std::vector<std::string> lines;
    for (const RecordedCall& call : xt::host::RecordedCallsTo("输出日志")) lines.push_back(call.arguments.at(0).bytes);
    return lines;
  }
  // The one log line, which names the URL and the reason and never the key.
  static void ExpectOneLogLine(const std::string& url, std::string_view reasonUtf8) {
    std::vector<std::string> logs = Logs();
    // Stops here when the count is wrong, since the checks below read logs[0].
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(url), std::string::npos) << xt::host::Cp936ToUtf8(logs[0]);
    // The log is in code page 936, so the expected reason is converted before the search, and the
    // line is converted back for a readable failure message.
    EXPECT_NE(logs[0].find(Utf8ToCp936(reasonUtf8)), std::string::npos) << xt::host::Cp936ToUtf8(logs[0]);
    EXPECT_EQ(logs[0].find(kKey), std::string::npos) << "the PluginKey is never logged";
    // The key must reach the host as the call's key, although it may not appear in the text.
    for (const RecordedCall& call : xt::host::RecordedCallsTo("输出日志")) EXPECT_EQ(call.key, kKey);
  }
  static void ExpectNothingSent() {
    EXPECT_TRUE(Uploads().empty());
    EXPECT_TRUE(Sends().empty());
  }

  xt::test::TemporaryDirectory data_;
  static LoadedPlugin* plugin_;
};
LoadedPlugin* Responder::plugin_ = nullptr;

// ---------------------------------------------------------------------------------------------------------------------
// Which messages trigger
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(Responder, OnlyTheExactNameFromSomeoneElseTriggers) {
  // Each row changes one thing about the first, so a wrong reply points at one condition. The
  // UTF-8 row holds the same characters in other bytes and must not match. The last three rows
  // cover the sender being the bot, and the sender equalling the compare account, with either of
  // the two moved to the other's value.
  struct Case {
    const char* what;
    std::string content;
    int64_t sender;
    int64_t compare;
    bool nullContent;
    bool replies;
  } cases[] = {
      {"the exact name", Utf8ToCp936("星糖"), kSender, kCompare, false, true},
      {"a trailing space", Utf8ToCp936("星糖 "), kSender, kCompare, false, false},
      {"a leading space", Utf8ToCp936(" 星糖"), kSender, kCompare, false, false},
      {"inside a longer text", Utf8ToCp936("我要星糖"), kSender, kCompare, false, false},
      {"the name in UTF-8", "星糖", kSender, kCompare, false, false},
      {"empty", "", kSender, kCompare, false, false},
      {"null content", "", kSender, kCompare, true, false},
      {"sent by the bot", Utf8ToCp936("星糖"), kBot, kCompare, false, false},
      {"sent by the compare account", Utf8ToCp936("星糖"), kCompare, kCompare, false, false},
      {"sender equal to the compare account only", Utf8ToCp936("星糖"), kSender, kSender, false, false},
  };
  for (const Case& c : cases) {
    xt::host::ClearRecordedCalls();
    // A route of its own for each case keeps the request count below from including earlier cases.
    std::string url = ServeAsOnlyLine(ImageBytes(100));
    std::string path = url.substr(url.find("/r/"));
    // The result is 0 whether or not the message triggers; only the three counts below tell the
    // cases apart.
    EXPECT_EQ(Trigger(c.content, c.sender, c.compare, c.nullContent), 0) << c.what;
    EXPECT_EQ(server().Requests(path).size(), c.replies ? 1u : 0u) << c.what;
    EXPECT_EQ(Uploads().size(), c.replies ? 1u : 0u) << c.what;
    EXPECT_EQ(Sends().size(), c.replies ? 1u : 0u) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The request, the upload and the message
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(Responder, DownloadsUploadsAndSends) {
  // 4096 bytes hold each byte value 16 times, zeros included, so data cut at a zero or converted
  // as text would not compare equal.
  std::string image = ImageBytes(4096);
  std::string url = ServeAsOnlyLine(image);
  std::string path = url.substr(url.find("/r/"));
  ASSERT_EQ(Trigger(), 0);

  std::vector<RecordedRequest> requests = server().Requests(path);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET " + path + " HTTP/1.1");
  EXPECT_EQ(requests[0].method, "GET");
  std::vector<std::string> lines;
  for (const auto& header : requests[0].headers) lines.push_back(header.name + ": " + header.value);
  // Compares the whole header list in order, so an added, dropped or moved header fails the test,
  // as does a Host without its port.
  EXPECT_EQ(lines, (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server().port()),
                                             "User-Agent: " + std::string(xt::http::kDefaultUserAgent),
                                             "Referer: " + std::string(xt::bot::DefaultRefererUrl()), "Accept: */*",
                                             "Accept-Language: zh-cn"}));
  EXPECT_EQ(requests[0].body, "");

  std::vector<RecordedCall> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].arguments.size(), 4u);
  EXPECT_EQ(uploads[0].key, kKey);
  EXPECT_EQ(uploads[0].arguments[0].integer, kBot);
  EXPECT_EQ(uploads[0].arguments[1].integer, kGroup);
  EXPECT_EQ(uploads[0].arguments[2].integer, 0) << "the upload's flag is false";
  EXPECT_EQ(uploads[0].arguments[3].bytes, image) << "exactly the served bytes";
  // For a bytes argument, integer holds the length that was passed with it.
  EXPECT_EQ(uploads[0].arguments[3].integer, static_cast<int64_t>(image.size()));

  std::vector<RecordedCall> sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  ASSERT_EQ(sends[0].arguments.size(), 4u);
  EXPECT_EQ(sends[0].key, kKey);
  EXPECT_EQ(sends[0].arguments[0].integer, kBot);
  EXPECT_EQ(sends[0].arguments[1].integer, kGroup);
  // The upload answer set in SetUp ends after the hash; the responder puts the width, height and
  // cartoon members in before the closing bracket.
  EXPECT_EQ(sends[0].arguments[2].bytes, "[pic,hash=0123456789ABCDEF,wide=0,high=0,cartoon=false]");
  EXPECT_EQ(sends[0].arguments[3].integer, 0) << "the send's flag is false";
  // The two calls come from separate lists, so only their sequence numbers show that the upload
  // came first.
  EXPECT_GT(sends[0].sequence, uploads[0].sequence);
  // A reply that worked is silent; log lines are for failures.
  EXPECT_TRUE(Logs().empty());
}

TEST_F(Responder, ARedirectIsFollowedToTheImage) {
  std::string image = ImageBytes(300);
  std::string target = server().Route({.body = image});
  // Location carries the bare result of Route, without the scheme and host that Url adds, so the
  // client has to resolve it against the first address.
  WriteList(server().Url(server().Route({.status = 302, .headers = {{"Location", target}}})));
  Trigger();
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_EQ(Uploads()[0].arguments[3].bytes, image);
  EXPECT_EQ(Sends().size(), 1u);
}

TEST_F(Responder, AnUploadAnswerThatIsNotACodeIsSentAsItIs) {
  // Without the form of a picture code there is no place for the size members, so the text must go
  // out unchanged.
  ASSERT_TRUE(xt::host::SetAnswer("上传群图片", TextAnswer("no-code")));
  ServeAsOnlyLine(ImageBytes(10));
  Trigger();
  ASSERT_EQ(Sends().size(), 1u);
  EXPECT_EQ(Sends()[0].arguments[2].bytes, "no-code");
}

// ---------------------------------------------------------------------------------------------------------------------
// Nothing is uploaded or sent when the download did not bring an image
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(Responder, AFailedDownloadSendsNothingAndSaysWhy) {
  // The 500 row carries a body that would be fine as an image, so it shows that the status decides
  // and not the bytes. Rows that give no status are answered with 200. The last one promises 20000
  // bytes and resets the connection after 5000.
  struct Case {
    const char* what;
    xt::test::ScriptedResponse response;
    const char* reason;  // UTF-8, part of the log line
  } cases[] = {
      {"404", {.status = 404, .body = "not here"}, "服务器返回状态 404"},
      {"500", {.status = 500, .body = ImageBytes(50)}, "服务器返回状态 500"},
      {"an empty 200", {.body = ""}, "下载内容为空：状态 200"},
      {"a reset mid-body after a 200", {.body = ImageBytes(20000), .resetAfter = 5000}, "下载不完整：状态 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xt::host::ClearRecordedCalls();
    std::string url = server().Url(server().Route(c.response));
    WriteList(url);
    Trigger();
    ExpectNothingSent();
    ExpectOneLogLine(url, c.reason);
  }
}

// Answers that are not a picture, from a server that means harm: none is uploaded, whatever bytes it sent.
TEST_F(Responder, ABadAnswerIsNeverUploaded) {
  xt::test::HostileHttpServer& hostile = xt::test::HostileHttpServer::Shared();
  ASSERT_TRUE(hostile.started()) << hostile.failure();
  // Encodes raw bytes, such as spaces, line breaks and zeros, so that they fit into the query of
  // the URL that scripts the answer.
  auto b64 = xt::test::HostileHttpServer::Base64Url;
  // The reasons fall into two groups. Without a usable answer the log says 下载失败 and the kind of
  // error; once a 200 has arrived and the body breaks off, it says 下载不完整 with the status. The last
  // length is 2^64, one more than an unsigned 64-bit integer can hold, so it must be refused and
  // not wrap round to 0.
  struct Case {
    const char* what;
    std::string path;
    const char* reason;  // UTF-8, part of the log line
  } cases[] = {
      {"FOO 200 OK", "status?line=" + b64("FOO 200 OK"), "下载失败：protocol"},
      {"a body without a status line", "raw?bytes64=" + b64(ImageBytes(61) + "\r\n"), "下载失败：protocol"},
      {"a megabyte of random bytes", "random?bytes=1048576", "下载失败：protocol"},
      {"a close before any answer", "close", "下载失败：connection lost"},
      {"a chunk cut by a close", "cut-chunk?size=1000&send=67", "下载不完整：状态 200, connection lost"},
      {"a body shorter than its length", "short?length=1000&send=67", "下载不完整：状态 200, connection lost"},
      {"a Content-Length of 2^64", "length?value=" + b64("18446744073709551616") + "&body=" + b64("short"),
       "下载失败：protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xt::host::ClearRecordedCalls();
    std::string url = hostile.Url(c.path);
    WriteList(url);
    Trigger();
    ExpectNothingSent();
    ExpectOneLogLine(url, c.reason);
  }
}

// A picture larger than the build's maximum is not uploaded, whether its length is announced (then it is not
// downloaded at all) or it turns out only as it arrives.
TEST_F(Responder, APictureAboveTheMaximumIsNotUploaded) {
  xt::test::HostileHttpServer& hostile = xt::test::HostileHttpServer::Shared();
  ASSERT_TRUE(hostile.started()) << hostile.failure();
  const std::size_t max = xt::bot::DefaultMaxImageBytes();
  std::string reason = "图片大于上限 " + std::to_string(max) + " 字节";
  // Announces one byte too many but sends only 67. The expected reason is the size and not a
  // broken download, which shows that the length alone was enough to refuse it.
  std::string announced = hostile.Url("announce?length=" + std::to_string(max + 1) + "&send=67");
  // A millisecond between chunks (see the hostile server test: what WinINet reads on after a request is given up).
  std::string endless = hostile.Url("endless-chunked?size=65536&ms=1");
  // The first URL is refused by its announced length. The second announces none and never ends, so
  // the test finishes only if the download is given up once the maximum is passed.
  for (const std::string& url : {announced, endless}) {
    SCOPED_TRACE(url);
    xt::host::ClearRecordedCalls();
    WriteList(url);
    Trigger();
    ExpectNothingSent();
    ExpectOneLogLine(url, reason);
  }
  // Exactly the maximum is a picture like any other.
  xt::host::ClearRecordedCalls();
  const std::size_t piece = std::size_t{1} << 20;
  // A maximum that is a whole number of MiB is served as one block repeated, which avoids building
  // the full body here: 4194304 bytes would be 4 repeats of 1048576. Any other maximum is built in
  // full and sent once.
  std::string body = max % piece == 0 ? ImageBytes(piece) : ImageBytes(max);
  WriteList(server().Url(server().Route({.body = body, .repeat = max % piece == 0 ? max / piece : 1})));
  Trigger();
  ASSERT_EQ(Uploads().size(), 1u);
  // Together with the max + 1 case above, this fixes the limit as inclusive.
  EXPECT_EQ(Uploads()[0].arguments[3].bytes.size(), max);
}

TEST_F(Responder, NoAnswerSendsNothingAndSaysWhy) {
  // Both cases fail before there is any HTTP status. Only the common start of the reason is
  // compared, so the error text behind it is left open.
  struct Case {
    const char* what;
    std::string url;
    const char* reason;
  } cases[] = {
      {"a refused connection", "http://127.0.0.1:" + std::to_string(server().refusedPort()) + "/a.png", "下载失败："},
      {"an untrusted certificate", server().UntrustedTlsUrl(server().Route({.body = ImageBytes(10)})), "下载失败："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xt::host::ClearRecordedCalls();
    WriteList(c.url);
    Trigger();
    ExpectNothingSent();
    ExpectOneLogLine(c.url, c.reason);
  }
}

TEST_F(Responder, AnotherSchemeIsNeverRead) {
  std::string secret = data_.File("secret.png");
  // The file really exists and can be read, so an empty upload list means that the scheme was
  // refused and not that nothing was found.
  ASSERT_TRUE(xt::platform::WriteWholeFile(secret, "SECRET", 6));
  for (std::string url : {std::string("file://") + secret, std::string("ftp://127.0.0.1/a.png")}) {
    SCOPED_TRACE(url);
    xt::host::ClearRecordedCalls();
    // The server is shared by the suite and has requests from other tests, so the count is
    // compared with its earlier value and not with zero.
    std::size_t before = server().AllRequests().size();
    WriteList(url);
    Trigger();
    ExpectNothingSent();
    ExpectOneLogLine(url, "地址不是 http 或 https");
    EXPECT_EQ(server().AllRequests().size(), before);
  }
}

TEST_F(Responder, AnEmptyImageCodeIsNotSent) {
  ASSERT_TRUE(xt::host::SetAnswer("上传群图片", TextAnswer("")));
  std::string url = ServeAsOnlyLine(ImageBytes(10));
  Trigger();
  // The picture was downloaded and uploaded as usual; the empty answer stops only the message.
  EXPECT_EQ(Uploads().size(), 1u);
  EXPECT_TRUE(Sends().empty());
  ExpectOneLogLine(url, "上传群图片没有返回图片代码");
}

// ---------------------------------------------------------------------------------------------------------------------
// img.txt in its forms
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(Responder, LineBreaksOfTheList) {
  // One-letter bodies tell from the upload alone which line of the list was drawn.
  std::string a = server().Url(server().Route({.body = "A"}));
  std::string b = server().Url(server().Route({.body = "B"}));
  // An empty allowed list stands for a draw that picks nothing usable. In the last row the zero
  // byte needs the constructor with a length, since a plain "\0" literal would add nothing; what
  // follows the zero, the address of B, may never be drawn.
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> allowed;  // the bodies an upload may carry; empty: nothing is sent
  } cases[] = {
      {"one line without a break", a, {"A"}},
      {"one CR LF line", a + "\r\n", {"A"}},
      {"LF lines", a + "\n" + b, {"A", "B"}},
      {"CR LF lines", a + "\r\n" + b + "\r\n", {"A", "B"}},
      {"only a blank line", "\r\n\r\n", {}},
      {"an empty file", "", {}},
      {"a zero byte ends the text", a + std::string("\0", 1) + b, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteList(c.list);
    // The line is drawn at random, so one round could hit a permitted line by luck. With two
    // lines, six even draws all hit the same one in 1 of 32 runs, which is why the check asks only
    // that the body is permitted and not that both appear.
    for (int round = 0; round < 6; ++round) {
      xt::host::ClearRecordedCalls();
      Trigger();
      std::vector<RecordedCall> uploads = Uploads();
      if (c.allowed.empty()) {
        ExpectNothingSent();
        EXPECT_TRUE(Logs().empty()) << "an empty pick is silent";
        // There is no upload to look at, so the checks below are skipped.
        continue;
      }
      ASSERT_EQ(uploads.size(), 1u);
      std::string body = uploads[0].arguments[3].bytes;
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), body), c.allowed.end()) << body;
    }
  }
}

TEST_F(Responder, ABlankLineAmongUrlsSendsNothingWhenDrawn) {
  std::string a = server().Url(server().Route({.body = "A"}));
  WriteList(a + "\r\n\r\n" + a);  // three pieces: A, the blank line, A
  int sent = 0;
  int silent = 0;
  // With three pieces drawn evenly, about 20 of the 60 rounds pick the blank line and about 40
  // send.
  for (int round = 0; round < 60; ++round) {
    xt::host::ClearRecordedCalls();
    Trigger();
    (Sends().empty() ? silent : sent) += 1;
    // A blank pick is silent just like a reply that worked, so the rounds can be told apart only
    // by whether a message was sent.
    EXPECT_TRUE(Logs().empty());
  }
  EXPECT_EQ(sent + silent, 60);
  EXPECT_GT(silent, 0) << "the blank line is a piece of its own";  // chance of a false failure: (2/3)^60
  EXPECT_GT(sent, 0);
}

TEST_F(Responder, AMissingListSendsNothing) {
  // SetUp's enable has already created the list, so it has to be removed first.
  ASSERT_TRUE(xt::platform::DeleteFileAt(ListPath()));
  Trigger();
  ExpectNothingSent();
  EXPECT_TRUE(Logs().empty());
}

// ---------------------------------------------------------------------------------------------------------------------
// The enable handler
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(Responder, EnableCreatesTheDefaultListOnce) {
  // SetUp's enable created it: exactly the default bytes, no terminator, no break after the last line.
  std::string_view list = xt::bot::DefaultImageList();
  EXPECT_EQ(ReadFile(ListPath()), list);

  // The second row shows that it is the file's existence that counts and not its content: a user's
  // empty list must not be filled again.
  struct Case {
    const char* what;
    std::string existing;
  } cases[] = {{"an edited list", "http://example.invalid/a.png"}, {"an empty list", ""}};
  for (const Case& c : cases) {
    WriteList(c.existing);
    Enable();
    EXPECT_EQ(ReadFile(ListPath()), c.existing) << c.what << " is left unchanged";
  }
  ASSERT_TRUE(xt::platform::DeleteFileAt(ListPath()));
  Enable();
  EXPECT_EQ(ReadFile(ListPath()), list) << "a deleted list is created again";
}

TEST_F(Responder, ADirectoryWithoutItsSeparatorIsJoinedWithOne) {
  // The host answers the folder without its final separator; the list goes inside it, not next to it.
  std::string folder = data_.File("nosep");
  ASSERT_TRUE(xt::platform::CreateDirectoryAt(folder));
  // The new folder reaches the responder through the enable handler, so the change must be
  // followed by another Enable.
  xt::host::SetPluginDataDirectory(folder);
  Enable();
  EXPECT_EQ(ReadFile(xt::test::JoinPath(folder, "img.txt")), xt::bot::DefaultImageList());
  // Appending the name without a separator would create "nosepimg.txt" beside the folder.
  EXPECT_FALSE(xt::platform::PathExists(folder + "img.txt"));

  // The responder reads the same file.
  std::string image = ImageBytes(64);
  std::string url = server().Url(server().Route({.body = image}));
  std::string list = xt::test::JoinPath(folder, "img.txt");
  ASSERT_TRUE(xt::platform::WriteWholeFile(list, url.data(), url.size()));
  Trigger();
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_EQ(Uploads()[0].arguments[3].bytes, image);
}

TEST_F(Responder, AFolderThatCannotBeWrittenLeavesNothingBehind) {
  // The folder is never created, so the list has nowhere to go.
  std::string folder = data_.File("absent");
  xt::host::SetPluginDataDirectory(xt::test::JoinPath(folder, ""));
  // Enable also checks that the handler still returns 0 when it cannot write the list.
  Enable();
  // The handler must not create the missing folder either.
  EXPECT_FALSE(xt::platform::PathExists(folder));
  Trigger();
  ExpectNothingSent();
}

// Before the first enable the list is read from the run directory (the host program's folder), which a freshly
// started host has as its current directory; the plugin never changes the current directory itself. Runs on a fresh
// copy of the library, whose module state has no data directory yet.
TEST_F(Responder, BeforeTheFirstEnableTheListIsInTheRunDirectory) {
  // The list is placed where the library looks as long as no enable has given it a data directory.
  std::string runList = xt::test::JoinPath(xt::test::BinDirectory(), "img.txt");
  xt::platform::DeleteFileAt(runList);  // from an interrupted earlier run; ctest gives this folder's img.txt to one test
  std::string image = ImageBytes(32);
  std::string url = server().Url(server().Route({.body = image}));
  ASSERT_TRUE(xt::platform::WriteWholeFile(runList, url.data(), url.size()));

  // Declared outside the block below, so that the library is unloaded before the folder holding
  // its file is deleted; Windows does not delete a loaded library.
  xt::test::TemporaryDirectory folder;
  {
    // A copy under another path is a separate module with its own globals, unlike plugin_, which
    // SetUp has already enabled.
    LoadedPlugin fresh(LoadedPlugin::FreshCopy(folder));
    ASSERT_TRUE(fresh.loaded());
    std::string description = xt::host::ApiDescription();
    // No enable follows, because that would move the list to the data directory.
    fresh.Initialise(description.c_str(), kKey);
    // Trigger cannot be used here, since it calls the shared plugin_. compareAccount stays 0 and
    // so differs from the sender.
    XtGroupMessageEvent event{};
    std::string content = Utf8ToCp936("星糖");
    event.senderAccount = kSender;
    event.botAccount = kBot;
    event.groupNumber = kGroup;
    event.messageContent = content.c_str();
    fresh.callbacks().groupMessage(&event);
  }
  // Removed before the assertions, because a failing ASSERT leaves the test and the file would
  // stay in the run directory.
  xt::platform::DeleteFileAt(runList);
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_EQ(Uploads()[0].arguments[3].bytes, image);
}

// ---------------------------------------------------------------------------------------------------------------------
// The other handlers
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(Responder, TheOtherHandlersTakeNoAction) {
  std::string texts[4] = {"a", "b", "c", "d"};
  // A header with three data bytes straight behind it; the header's second member is their number.
  // It is copied in as bytes because the block is only a byte buffer.
  std::vector<unsigned char> block(sizeof(XtBytesBlock) + 3, 'x');
  XtBytesBlock header{1, 3};
  std::memcpy(block.data(), &header, sizeof header);
  std::vector<unsigned char> negative(sizeof(XtBytesBlock));
  // A length of -1 with no data behind it: code that took it as a size would read far beyond the
  // block.
  XtBytesBlock negativeHeader{1, -1};
  std::memcpy(negative.data(), &negativeHeader, sizeof negativeHeader);

  // Runs each type with each subtype. Type 0 uses equal accounts and so takes the own-account
  // branch, while the other types use different ones. The record mixes set texts with a null one,
  // and a valid block with the one of negative length.
  for (int32_t type : {141, 166, 0}) {
    for (int32_t subtype : {0, 1, 129, 201, 5}) {
      XtPrivateMessageEvent event{};
      event.firstAccount = 1;
      event.secondAccount = type == 0 ? 1 : 2;
      event.typeCode = type;
      event.subtypeCode = subtype;
      event.text68 = texts[0].c_str();
      event.text104 = texts[1].c_str();
      event.text108 = nullptr;
      event.text116 = texts[3].c_str();
      event.bytes92 = reinterpret_cast<const XtBytesBlock*>(block.data());
      event.bytes112 = reinterpret_cast<const XtBytesBlock*>(negative.data());
      EXPECT_EQ(plugin_->callbacks().privateMessage(&event), 0);
    }
  }
  // Includes 30, which IsKnownFrameworkEvent does not know, and a negative code; an unknown event
  // must be accepted as quietly as a known one.
  for (int32_t code : {1, 29, 30, 42, 100, 204, 304, 305, -1}) {
    XtFrameworkEvent event{};
    event.eventType = code;
    event.text44 = texts[0].c_str();
    event.text52 = texts[2].c_str();
    EXPECT_EQ(plugin_->callbacks().frameworkEvent(&event), 0);
  }
  // A null record must be answered with 0, not read.
  EXPECT_EQ(plugin_->callbacks().privateMessage(nullptr), 0);
  EXPECT_EQ(plugin_->callbacks().frameworkEvent(nullptr), 0);
  EXPECT_EQ(plugin_->callbacks().groupMessage(nullptr), 0);
  EXPECT_EQ(plugin_->callbacks().settings(), 0);
  EXPECT_EQ(plugin_->callbacks().disable(), 0);
  // SetUp cleared the record, so this covers every callback above, log writes included.
  EXPECT_EQ(xt::host::RecordedCallCount(), 0u) << "none of them calls the host";
}

TEST_F(Responder, AGroupMessageWithEveryFieldSetIsCopiedAndReleased) {
  // Every Text and the Bytes field set; LeakSanitizer checks at exit that each copy was released.
  std::string url = ServeAsOnlyLine(ImageBytes(8));
  std::string content = Utf8ToCp936("星糖");
  std::string others[6] = {"1", "2", "3", "4", "5", "6"};
  // Two data bytes follow the header, matching the length 2 set below.
  std::vector<unsigned char> block(sizeof(XtBytesBlock) + 2, 'y');
  XtBytesBlock header{1, 2};
  std::memcpy(block.data(), &header, sizeof header);
  XtGroupMessageEvent event{};
  event.senderAccount = kSender;
  event.botAccount = kBot;
  event.groupNumber = kGroup;
  event.compareAccount = kCompare;
  event.text32 = others[0].c_str();
  event.text36 = others[1].c_str();
  event.text72 = others[2].c_str();
  event.messageContent = content.c_str();
  event.text80 = others[3].c_str();
  event.text96 = others[4].c_str();
  event.text104 = others[5].c_str();
  event.bytes100 = reinterpret_cast<const XtBytesBlock*>(block.data());
  // Copies the pointers and not the texts, so the comparison after the call notices a changed
  // field but not a changed character behind one.
  XtGroupMessageEvent before = event;
  EXPECT_EQ(plugin_->callbacks().groupMessage(&event), 0);
  EXPECT_EQ(std::memcmp(&event, &before, sizeof event), 0) << "the host's record is never written";
  // The additional fields must not keep the reply from going out.
  EXPECT_EQ(Sends().size(), 1u);
}

}  // namespace
