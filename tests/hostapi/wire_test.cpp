// Every operation against the substitute host's recording stand-ins, whose wire table (host/wire_table.h) was written
// independently of the binding's operation table: each call must reach the host function of its API name, with the
// PluginKey first and exactly the arguments, kinds and order of the stand-in's row, carrying the values the caller
// gave, under the role the stand-in's row gives it. On i686 the stand-ins are stdcall functions with exactly their
// row's arguments, so a width or count mistake also shows in the call thunk's imbalance count.
#if defined(XT_HAVE_HOST_STANDINS)

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "host/wire_table.h"
#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "hostapi/host_call.h"
#include "hostapi/operation_info.h"
#include "platform/utf8.h"
#include "tests/hostapi/fake_host.h"
#include "tests/hostapi/operation_sweep.h"

namespace xt::test {
namespace {

using host::ArgKind;
using host::RecordedArgument;
using host::RecordedCall;

constexpr const char* kKey = "wire-test-key";

std::string Utf8(std::u16string_view wide) { return platform::Utf16ToUtf8(wide); }

const hostapi::OperationInfo& InfoOf(int number) { return hostapi::Operations()[static_cast<std::size_t>(number - 1)]; }

// The sample kind each wire kind is matched with.
bool Matches(ArgKind wire, const Sample& sample) {
  using K = Sample::Kind;
  switch (wire) {
    case ArgKind::Int32: return sample.kind == K::Int32;
    case ArgKind::Int64: return sample.kind == K::Int64;
    case ArgKind::Double: return sample.kind == K::Double;
    case ArgKind::Bool: return sample.kind == K::Bool;
    case ArgKind::Text: return sample.kind == K::Text;
    case ArgKind::Bytes: return sample.kind == K::Bytes;
    case ArgKind::Routine: return sample.kind == K::Routine;
    case ArgKind::Int32Ref: return sample.kind == K::LeftOutVariable || sample.variable == 'i';
    case ArgKind::Int64Ref: return sample.kind == K::LeftOutVariable || sample.variable == 'l';
    case ArgKind::TextRef: return sample.kind == K::LeftOutVariable || sample.variable == 't';
    case ArgKind::BytesRef: return sample.kind == K::LeftOutVariable || sample.variable == 'y';
    case ArgKind::RecordRef: return sample.kind == K::LeftOutVariable || sample.variable == 'r';
    case ArgKind::RecordArrayRef: return sample.variable == 'a';
    case ArgKind::Int64ArrayRef: return sample.variable == 'n';
  }
  return false;
}

// Checks one recorded argument against the sample it carries.
void ExpectCarries(const RecordedArgument& argument, const Sample& sample, const std::string& where,
                   std::set<uintptr_t>* scratch) {
  using K = Sample::Kind;
  switch (sample.kind) {
    case K::Int32:
    case K::Int64:
    case K::Bool:
      EXPECT_EQ(argument.integer, sample.integer) << where;
      break;
    case K::Double:
      EXPECT_EQ(argument.real, sample.real) << where;
      break;
    case K::Text:
      EXPECT_EQ(argument.address, reinterpret_cast<uintptr_t>(sample.address)) << where;
      EXPECT_EQ(argument.bytes, sample.bytes) << where;
      break;
    case K::Bytes:
      EXPECT_EQ(argument.address, reinterpret_cast<uintptr_t>(sample.address)) << where;
      EXPECT_EQ(argument.integer, static_cast<int64_t>(sample.bytes.size())) << where;
      EXPECT_EQ(argument.bytes, sample.bytes) << where;
      break;
    case K::Routine:
      EXPECT_EQ(argument.address, reinterpret_cast<uintptr_t>(sample.address)) << where;
      break;
    case K::LeftOutVariable:
      // A scratch variable: a real, distinct address that holds nothing yet.
      EXPECT_NE(argument.address, 0u) << where;
      EXPECT_TRUE(scratch->insert(argument.address).second) << where << ": scratch variables are distinct";
      EXPECT_FALSE(argument.malformed) << where;
      break;
    case K::Variable:
      EXPECT_EQ(argument.address == 0, false) << where;
      if (sample.variable == 'i' || sample.variable == 'l') {
        EXPECT_EQ(argument.address, reinterpret_cast<uintptr_t>(sample.address)) << where;
        EXPECT_EQ(argument.referenced, sample.integer) << where;
      } else {
        EXPECT_EQ(argument.pointee, reinterpret_cast<uintptr_t>(sample.pointee)) << where << ": the variable's block";
        if (sample.variable == 't' || sample.variable == 'y') {
          EXPECT_EQ(argument.bytes, sample.bytes) << where;
        }
        if (sample.variable == 'n') {
          EXPECT_EQ(argument.int64s, (std::vector<int64_t>{10001, 10002})) << where;
        }
      }
      break;
    case K::Optional:
      ADD_FAILURE() << where << ": an optional field is never passed as it is";
      break;
  }
}

// What a few operations pass instead of their samples, as their own work says.
struct Expected {
  const char* apiName;
  std::size_t position;  // after the PluginKey, from 1
  int64_t integer;       // or
  const char* textPrefix;
};
const Expected kBuilt[] = {
    {"置群内消息通知", 4, 2, nullptr},        // a setting outside 0..2 becomes 2
    {"群权限_设置群查找方式", 3, 1, nullptr},  // a setting outside 0..2 becomes 1
    {"修改资料", 2, 0, "{\"info\":{"},       // the given fields as a JSON text
};

class WireTest : public ::testing::TestWithParam<bool> {
 protected:
  WireTest() { catalogue_.Build(); }
  void SetUp() override {
    host::ResetStandIns();
    host::SetExpectedKey(std::string(kKey));
  }
  void TearDown() override { host::ResetStandIns(); }
  hostapi::ApiCatalogue catalogue_;
};

TEST_P(WireTest, EveryOperationCallsItsHostFunctionAsTheStandInsTableSays) {
  const bool leaveOut = GetParam();
  std::set<std::string> reached;
  for (const SweptOperation& operation : SweptOperations()) {
    const hostapi::OperationInfo& info = InfoOf(operation.number);
    if (info.apiName.empty()) continue;  // the voice operations have no host function of their own
    const std::string apiName = Utf8(info.apiName);
    const std::string where = std::to_string(operation.number) + " " + apiName + " (" + std::string(info.name) + ")";
    SCOPED_TRACE(where);

    std::optional<std::size_t> row = host::FindHostFunction(apiName);
    ASSERT_TRUE(row.has_value()) << "the stand-ins have no function named " << apiName;
    const host::HostFunction& function = host::kHostFunctions[*row];

    hostapi::HostApi api(&catalogue_);
    api.Init(xt::hostapi::ApiDescription(host::ApiDescription()), xt::hostapi::PluginKey(kKey));
    host::ClearRecordedCalls();
    uint64_t imbalances = hostapi::StackImbalanceCount();
    Samples samples(leaveOut);
    Outcome outcome = operation.call(api, samples);
    EXPECT_EQ(hostapi::StackImbalanceCount(), imbalances) << "last imbalance " << hostapi::LastStackImbalance();

    std::vector<RecordedCall> calls = host::RecordedCallsTo(apiName);
    if (apiName == "api是否有权限") {
      // The sample index lies outside the catalogue: no call (the index test is below).
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    const RecordedCall& call = calls.front();
    reached.insert(apiName);
    EXPECT_EQ(call.key, kKey);
    EXPECT_TRUE(call.keyMatches);
    EXPECT_TRUE(call.notes.empty()) << call.notes.front();
    ASSERT_EQ(call.arguments.size(), function.count);

    // Each argument carries the first unused sample of its kind, in parameter order (so an argument that changes
    // place on the way, like the picture of "发送群公告", is still matched with its own sample); samples that only
    // feed the operation's own work (the rewrite fields of the uploads) stay unused.
    std::vector<bool> used(samples.log.size(), false);
    std::set<uintptr_t> scratch;
    const bool emptiesFirst = info.hooks.rfind("Empties", 0) == 0;
    for (std::size_t k = 0; k < call.arguments.size(); ++k) {
      const RecordedArgument& argument = call.arguments[k];
      const std::string at = where + " argument " + std::to_string(k + 1);
      EXPECT_EQ(argument.shape.kind, function.arguments[k].kind) << at;
      const Expected* built = nullptr;
      for (const Expected& e : kBuilt) {
        if (apiName == e.apiName && argument.position == e.position) built = &e;
      }
      std::size_t match = 0;
      while (match < samples.log.size() && (used[match] || !Matches(argument.shape.kind, samples.log[match]))) ++match;
      if (built != nullptr && built->textPrefix != nullptr) {
        EXPECT_EQ(argument.bytes.rfind(built->textPrefix, 0), 0u) << at << ": " << argument.bytes;
        continue;
      }
      ASSERT_LT(match, samples.log.size()) << at << ": no sample of this kind is left";
      used[match] = true;
      // Each parameter draws one sample, so the sample's place is the parameter's: where the host's table names the
      // argument, the binding's table gives that parameter the same role.
      if (function.arguments[k].role != nullptr) {
        ASSERT_LT(match, info.parameters.size()) << at;
        EXPECT_EQ(std::string(info.parameters[match].role), function.arguments[k].role) << at << ": the two tables name it apart";
      }
      if (built != nullptr) {
        EXPECT_EQ(argument.integer, built->integer) << at;
      } else if (emptiesFirst && argument.shape.kind == ArgKind::RecordArrayRef) {
        // The list operations empty the caller's list first: the host sees the empty array {1, 0}.
        EXPECT_NE(argument.address, 0u) << at;
        EXPECT_NE(argument.pointee, 0u) << at;
        EXPECT_EQ(argument.elements, 0u) << at;
        EXPECT_FALSE(argument.malformed) << at;
      } else {
        ExpectCarries(argument, samples.log[match], at, &scratch);
      }
    }

    // The uploads complete the stand-in's media code with their own fields.
    if (info.hooks == "RulePicture" || info.hooks == "RuleVoice" || info.hooks == "RuleVideo") {
      ASSERT_FALSE(call.resultText.empty());
      ASSERT_EQ(call.resultText.back(), ']');
      EXPECT_EQ(outcome.text.rfind(call.resultText.substr(0, call.resultText.size() - 1), 0), 0u) << outcome.text;
      EXPECT_NE(outcome.text, call.resultText);
      EXPECT_EQ(outcome.text.back(), ']');
    }
  }
  // Every host function of the binding was reached (all but "api是否有权限", checked below).
  std::size_t reachable = 0;
  for (const hostapi::OperationInfo& operation : hostapi::Operations()) {
    reachable += !operation.apiName.empty() && operation.apiName != u"api是否有权限" ? 1 : 0;
  }
  EXPECT_EQ(reached.size(), reachable);
}

INSTANTIATE_TEST_SUITE_P(OptionalAddresses, WireTest, ::testing::Values(false, true),
                         [](const auto& parameter) { return parameter.param ? "LeftOut" : "Given"; });

TEST_F(WireTest, HasApiPermissionAsksWithTheCatalogueName) {
  hostapi::HostApi api(&catalogue_);
  api.Init(xt::hostapi::ApiDescription(host::ApiDescription()), xt::hostapi::PluginKey(kKey));
  host::ClearRecordedCalls();
  EXPECT_TRUE(api.HasApiPermission(2));
  EXPECT_FALSE(api.HasApiPermission(hostapi::ApiCatalogue::kEntryCount));
  std::vector<RecordedCall> calls = host::RecordedCallsTo("api是否有权限");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].arguments.size(), 1u);
  EXPECT_EQ(calls[0].arguments[0].bytes, Gbk("发送群消息"));
}

TEST_F(WireTest, TheHostsTextCodeParserIsCopiedAndReleased) {
  hostapi::HostApi api(&catalogue_);
  api.Init(xt::hostapi::ApiDescription(host::ApiDescription()), xt::hostapi::PluginKey(kKey));
  int before = host::LiveTextCodeParserCopies();
  {
    hostapi::TextCodeParser parser = api.CreateTextCodeParser();
    EXPECT_FALSE(parser.IsOwnObject());
    EXPECT_EQ(host::LiveTextCodeParserCopies(), before + 1);
    parser.Operation5("abc");
  }
  EXPECT_EQ(host::LiveTextCodeParserCopies(), before);
}

TEST_F(WireTest, TheStandInsFillTheListsTheBindingEmptied) {
  hostapi::HostApi api(&catalogue_);
  api.Init(xt::hostapi::ApiDescription(host::ApiDescription()), xt::hostapi::PluginKey(kKey));
  host::RecordValue member;
  host::Answer answer;
  answer.integer = 2;
  answer.stores.push_back({"records", host::OutValue::Records({member, member})});
  std::string error;
  ASSERT_TRUE(host::SetAnswer("取群成员列表", answer, &error)) << error;
  hostapi::RecordArray<hostapi::GroupMemberInfo> members;
  EXPECT_EQ(api.GetGroupMemberList(1, 2, members), 2);
  EXPECT_EQ(members.size(), 2u);
  EXPECT_EQ(api.GetGroupMemberList(1, 2, members), 2) << "the old list is emptied first, the new one adopted";
}

}  // namespace
}  // namespace xt::test

#endif  // XT_HAVE_HOST_STANDINS
