// Allocation failures across the layers: representative operations of the plugin run once for every n with the n-th
// allocation failing (the JSON heap's blocks and slabs, and the host blocks behind Text, Bytes, arrays and record
// copies, all ask the fault-injection seam), until a run completes without a failure. Every run must end without a
// crash (the sanitizers watch), with the JSON heap holding exactly the blocks it held before, and with one of the
// results the system gives for a failure, never a corrupted one:
//   - the host's description parsed by HostApi::Init: every host function reachable with its own address and the
//     given key, or none at all;
//   - the registration behind 初始化 (the parse and the information builder): the reply is complete or empty (a
//     write that failed empties it), or it lacks only permission requests whose API name could not be read from
//     the catalogue; whatever it holds is what the complete reply holds, in its order;
//   - a responder round trip (one trigger: record copy, img.txt, download from the local server, upload, message):
//     the picture is uploaded whole and its completed code sent (or the host's own code, when the completion could
//     not be allocated), or the trigger ends earlier; nothing sent holds anything but the complete values;
//   - the enable callback: img.txt is written whole or not at all.
// Under AddressSanitizer the leak checker also runs after each operation's series.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/host_contract.h"
#include "host/stand_in_host.h"
#include "host/text_convert.h"
#include "host/wire_table.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "json/json_document.h"
#include "json/json_heap.h"
#include "platform/bytes.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "plugin/module.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_paths.h"

#if defined(__SANITIZE_ADDRESS__)
#define XT_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XT_LEAK_CHECKER 1
#endif
#endif
#if defined(XT_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using xt::host::Utf8ToCp936;

constexpr int64_t kMostFailingRuns = 20000;  // a bound, so that an operation that never completes ends the test

std::size_t HeapBlocks() { return xt::json::JsonHeap::Module()->LiveBlocks(); }

// The file's bytes; nothing when it cannot be read.
std::optional<std::string> FileContent(const std::string& path) {
  xt::Bytes bytes;
  if (!xt::platform::ReadWholeFile(path, &bytes)) return std::nullopt;
  return std::string(bytes.view());
}

// Runs `operation` with the n-th allocation failing, for n = 1, 2, ... until a run in which none failed, and
// `check(n)` after each run with the seam disarmed (n = 0 for the complete run). Returns the number of failing runs.
int64_t FailEachAllocationInTurn(const std::function<void()>& operation, const std::function<void(int64_t)>& check) {
  for (int64_t n = 1; n <= kMostFailingRuns; ++n) {
    xt::platform::ArmAllocationFailure(n);
    operation();
    bool fired = xt::platform::AllocationFailureFired();
    xt::platform::DisarmAllocationFailure();
    check(fired ? n : 0);
    if (!fired) return n - 1;
  }
  ADD_FAILURE() << "the operation still allocated after " << kMostFailingRuns << " failing runs";
  return kMostFailingRuns;
}

void ExpectNoLeaks(const char* what) {
#if defined(XT_LEAK_CHECKER)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << what << " leaked (the report above names the blocks)";
#else
  static_cast<void>(what);
#endif
}

// The order-preserving part check: every member of `part` is one of `whole`, in the same order, with the same value;
// only members inside "data" (the permission requests) may be missing.
void ExpectPartOf(xt::json::JsonDocument& part, xt::json::JsonDocument& whole, const std::string& path,
                  const std::string& where) {
  xt::json::JsonType type = part.TypeAt(path);
  ASSERT_EQ(type, whole.TypeAt(path)) << where << ": " << (path.empty() ? "the root" : path);
  if (type != xt::json::JsonType::Object) {
    EXPECT_EQ(std::string(part.ToText(path).view()), std::string(whole.ToText(path).view())) << where << ": " << path;
    return;
  }
  std::vector<xt::Text> keys, wholeKeys;
  part.KeysAt(path, keys);
  whole.KeysAt(path, wholeKeys);
  std::size_t at = 0;
  for (const xt::Text& key : keys) {
    for (; at < wholeKeys.size() && !(wholeKeys[at] == key); ++at) {
      EXPECT_TRUE(!path.empty() || wholeKeys[at] == std::string_view("data"))
          << where << ": member \"" << wholeKeys[at].view() << "\" is missing";
    }
    ASSERT_LT(at, wholeKeys.size()) << where << ": member \"" << xt::host::Cp936ToUtf8(key.view())
                                    << "\" is not where the complete reply has it";
    ExpectPartOf(part, whole, path.empty() ? std::string(key.view()) : path + "." + std::string(key.view()), where);
    ++at;
  }
  for (; path.empty() && at < wholeKeys.size(); ++at) {
    EXPECT_EQ(wholeKeys[at], std::string_view("data"))
        << where << ": member \"" << wholeKeys[at].view() << "\" is missing";
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The fixture: the plugin core's module with the stand-in host
// ---------------------------------------------------------------------------------------------------------------------

class AllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    xt::host::ResetStandIns();
    xt::host::SetPluginDataDirectory(xt::test::JoinPath(data_.path(), ""));
    description_ = xt::host::ApiDescription();
    ASSERT_TRUE(xt::plugin::ModuleStart());
  }
  void TearDown() override {
    xt::platform::DisarmAllocationFailure();
    xt::host::ResetStandIns();
    xt::plugin::ModuleEnd(false);
  }

  // The complete registration; the callbacks from its reply.
  std::string Register() {
    std::string reply = xt::plugin::Initialise(description_.c_str(), key_.c_str());
    std::optional<int64_t> group = xt::test::IntegerMember(reply, XtKeyGroupMessage);
    std::optional<int64_t> enable = xt::test::IntegerMember(reply, XtKeyEnable);
    EXPECT_TRUE(group && enable) << reply;
    if (group) groupMessage_ = reinterpret_cast<XtGroupMessageCallback>(xt::test::AddressFromMember(*group));
    if (enable) enable_ = reinterpret_cast<XtPlainCallback>(xt::test::AddressFromMember(*enable));
    return reply;
  }

  xt::test::TemporaryDirectory data_;
  std::string description_;
  std::string key_ = "fault-key";
  XtGroupMessageCallback groupMessage_ = nullptr;
  XtPlainCallback enable_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------------
// The host's description, parsed by HostApi::Init
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(AllocationFailures, TheDescriptionIsBoundWholeOrNotAtAll) {
  std::vector<std::u16string> names;
  for (std::size_t row = 0; row < xt::host::kHostFunctionCount; ++row) {
    const xt::host::HostFunction& function = xt::host::kHostFunctions[row];
    names.push_back(xt::host::Utf8ToUtf16(function.name));
  }
  xt::hostapi::ApiCatalogue& catalogue = *xt::plugin::Module()->catalogue;
  {
    xt::hostapi::HostApi warm(&catalogue);
    warm.Init(xt::hostapi::ApiDescription(description_), xt::hostapi::PluginKey(key_));
  }  // the thread's slot, the heap's slabs
  const std::size_t blocks = HeapBlocks();

  std::optional<xt::hostapi::HostApi> api;
  int64_t completeRuns = 0, unboundRuns = 0;
  int64_t failing = FailEachAllocationInTurn(
      [&] {
        api.emplace(&catalogue);
        api->Init(xt::hostapi::ApiDescription(description_), xt::hostapi::PluginKey(key_));
      },
      [&](int64_t n) {
        std::string where = n ? "allocation " + std::to_string(n) + " failing" : "the complete run";
        std::size_t found = 0;
        for (std::size_t row = 0; row < names.size(); ++row) {
          uintptr_t address = api->AddressOf(names[row]);
          if (address == 0) continue;
          ++found;
          EXPECT_EQ(address, xt::host::StandInAddress(row)) << where << ": " << xt::host::kHostFunctions[row].name;
        }
        EXPECT_TRUE(found == 0 || found == names.size())
            << where << ": " << found << " of " << names.size() << " host functions bound";
        // A bound description calls with the key the host gave, never with another (an empty copy) one.
        xt::host::ClearRecordedCalls();
        api->OutputLog(xt::Text("x"));
        std::vector<xt::host::RecordedCall> calls = xt::host::RecordedCallsTo("输出日志");
        EXPECT_EQ(calls.size(), found == 0 ? 0u : 1u) << where;
        if (!calls.empty()) {
          EXPECT_EQ(calls[0].key, key_) << where;
        }
        (found == 0 ? unboundRuns : completeRuns) += 1;
        api.reset();
        EXPECT_EQ(HeapBlocks(), blocks) << where << ": JSON heap blocks left behind";
      });
  std::printf("description: %lld failing runs, %lld bound nothing, %lld bound everything\n",
              static_cast<long long>(failing), static_cast<long long>(unboundRuns),
              static_cast<long long>(completeRuns - 1));
  EXPECT_GT(failing, static_cast<int64_t>(xt::host::kHostFunctionCount) - 1)
      << "fewer allocations than the description has members";
  EXPECT_GT(unboundRuns, 0);
  EXPECT_GT(completeRuns, 0);
  ExpectNoLeaks("HostApi::Init");
}

// ---------------------------------------------------------------------------------------------------------------------
// The registration: the parse and the information builder
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(AllocationFailures, TheInformationTextIsCompleteEmptyOrItsWritesDropped) {
  const std::string complete = Register();
  xt::json::JsonDocument whole;
  ASSERT_TRUE(whole.Load(complete)) << complete;
  const std::size_t blocks = HeapBlocks();

  std::string reply;
  int64_t emptyReplies = 0, partialReplies = 0;
  int64_t failing = FailEachAllocationInTurn(
      [&] { reply = xt::plugin::Initialise(description_.c_str(), key_.c_str()); },
      [&](int64_t n) {
        std::string where = n ? "allocation " + std::to_string(n) + " failing" : "the complete run";
        if (n == 0) {
          EXPECT_EQ(reply, complete);
        }
        if (reply.empty()) {
          ++emptyReplies;
        } else if (reply != complete) {
          ++partialReplies;
          xt::json::JsonDocument part;
          ASSERT_TRUE(part.Load(reply)) << where << ": the reply is not JSON: " << reply;
          ExpectPartOf(part, whole, "", where);
        }
        // A complete registration replaces what the run bound: nothing else may stay.
        EXPECT_EQ(Register(), complete) << where;
        EXPECT_EQ(HeapBlocks(), blocks) << where << ": JSON heap blocks left behind";
      });
  std::printf("registration: %lld failing runs, %lld empty replies, %lld without some permission requests\n",
              static_cast<long long>(failing), static_cast<long long>(emptyReplies),
              static_cast<long long>(partialReplies));
  // The module is whole again: a registration without failures gives the complete reply.
  EXPECT_EQ(Register(), complete);
  ExpectNoLeaks("the registration");
}

// ---------------------------------------------------------------------------------------------------------------------
// A responder round trip
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(AllocationFailures, ATriggerIsAnsweredWholeOrNotAtAll) {
  xt::test::LocalHttpServer& server = xt::test::LocalHttpServer::Shared();
  ASSERT_TRUE(server.started()) << server.failure();
  std::string picture = "\x89PNG\r\n\x1a\n";
  for (int i = 0; i < 5000; ++i) picture.push_back(static_cast<char>(i * 7 + 3));
  std::string url = server.Url(server.Route({.body = picture}));
  std::string list = url + "\r\n";
  ASSERT_TRUE(xt::platform::WriteWholeFile(data_.File("img.txt"), list.data(), list.size()));
  Register();
  enable_();

  const std::string trigger = Utf8ToCp936("星糖");
  XtGroupMessageEvent event{};
  event.senderAccount = 20001;
  event.botAccount = 10001;
  event.groupNumber = 30001;
  event.messageContent = trigger.c_str();
  auto deliver = [&] { EXPECT_EQ(groupMessage_(&event), 0); };
  deliver();  // the first download warms the transport's caches
  xt::host::ClearRecordedCalls();
  const std::size_t blocks = HeapBlocks();

  int64_t answered = 0, unanswered = 0;
  int64_t failing = FailEachAllocationInTurn(deliver, [&](int64_t n) {
    std::string where = n ? "allocation " + std::to_string(n) + " failing" : "the complete run";
    std::vector<xt::host::RecordedCall> uploads = xt::host::RecordedCallsTo("上传群图片");
    std::vector<xt::host::RecordedCall> sends = xt::host::RecordedCallsTo("发送群消息");
    EXPECT_LE(uploads.size(), 1u) << where;
    EXPECT_LE(sends.size(), uploads.size()) << where << ": a message without an upload";
    if (!uploads.empty()) {
      EXPECT_EQ(uploads[0].arguments[3].bytes.size(), picture.size()) << where << ": the upload is not the picture";
      EXPECT_EQ(uploads[0].arguments[3].bytes, picture) << where;
    }
    if (!sends.empty()) {
      // The completed code; or, when the completion could not be allocated, the host's code as it answered.
      std::string hostCode = uploads[0].resultText, code = hostCode;
      code.pop_back();
      code += ",wide=0,high=0,cartoon=false]";
      const std::string& sent = sends[0].arguments[2].bytes;
      EXPECT_TRUE(sent == code || (n != 0 && sent == hostCode)) << where << ": sent " << sent;
      EXPECT_EQ(sends[0].arguments[1].integer, event.groupNumber) << where;
    }
    for (const xt::host::RecordedCall& call : xt::host::RecordedCalls()) EXPECT_EQ(call.key, key_) << where;
    if (n == 0) {
      EXPECT_EQ(sends.size(), 1u) << "the complete run answers the trigger";
    }
    (sends.empty() ? unanswered : answered) += 1;
    xt::host::ClearRecordedCalls();
    EXPECT_EQ(HeapBlocks(), blocks) << where << ": JSON heap blocks left behind";
  });
  std::printf("responder: %lld failing runs, %lld still answered, %lld ended earlier\n",
              static_cast<long long>(failing), static_cast<long long>(answered - 1),
              static_cast<long long>(unanswered));
  EXPECT_GT(failing, 0);
  EXPECT_GT(unanswered, 0);
  ExpectNoLeaks("the responder");
}

// ---------------------------------------------------------------------------------------------------------------------
// The enable callback: the data directory and img.txt
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(AllocationFailures, EnableWritesTheImageListWholeOrNotAtAll) {
  Register();
  const std::string path = data_.File("img.txt");
  enable_();
  std::optional<std::string> complete = FileContent(path);
  ASSERT_TRUE(complete && !complete->empty());
  ASSERT_TRUE(xt::platform::DeleteFileAt(path));
  const std::size_t blocks = HeapBlocks();

  int64_t written = 0;
  int64_t failing = FailEachAllocationInTurn(
      [&] {
        xt::platform::DeleteFileAt(path);
        enable_();
      },
      [&](int64_t n) {
        std::string where = n ? "allocation " + std::to_string(n) + " failing" : "the complete run";
        std::optional<std::string> content = FileContent(path);
        if (content) {
          EXPECT_EQ(*content, *complete) << where << ": img.txt is not the default list";
          written += n != 0 ? 1 : 0;
        }
        if (n == 0) {
          EXPECT_TRUE(content.has_value());
        }
        EXPECT_EQ(HeapBlocks(), blocks) << where << ": JSON heap blocks left behind";
      });
  std::printf("enable: %lld failing runs, %lld wrote img.txt whole, the others wrote nothing\n",
              static_cast<long long>(failing), static_cast<long long>(written));
  ExpectNoLeaks("the enable callback");
}

}  // namespace
