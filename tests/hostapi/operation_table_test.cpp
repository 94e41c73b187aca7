// The operation table as a whole: its agreement with the substitute host's independently written table, the names of
// its parameters, the catalogue indices, the reference list of docs/hostapi.md, and every operation called against a
// host that offers nothing.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#if defined(XT_HAVE_HOST_STANDINS)
#include "host/wire_table.h"
#endif
#include "hostapi/api_catalogue.h"
#include "hostapi/operation_info.h"
#include "platform/utf8.h"
#include "tests/hostapi/host_api_fixture.h"
#include "tests/hostapi/operation_sweep.h"
#include "tests/support/generated_text.h"
#include "tests/support/test_paths.h"

namespace xt::test {
namespace {

using hostapi::OperationInfo;
using hostapi::Operations;

std::string Utf8(std::u16string_view wide) { return platform::Utf16ToUtf8(wide); }

// The argument kind the substitute host's table writes for a parameter type of the binding's table ("int64_t" is
// "int64", "Record<FriendInfo>&" is "&Record(FriendInfo)"); empty for the types the binding builds its wire
// arguments from (std::optional fields).
std::string WireKindOf(std::string_view type) {
  auto between = [&](char open, char close) {
    std::size_t from = type.find(open) + 1;
    return std::string(type.substr(from, type.find(close) - from));
  };
  if (type == "int32_t") return "int32";
  if (type == "int64_t") return "int64";
  if (type == "double") return "double";
  if (type == "bool") return "bool";
  if (type == "TextArg") return "Text";
  if (type == "const Bytes&") return "Bytes";
  if (type == "int32_t&" || type == "int32_t*") return "&int32";
  if (type == "int64_t&" || type == "int64_t*") return "&int64";
  if (type == "Text&" || type == "Text*") return "&Text";
  if (type == "Bytes&" || type == "Bytes*") return "&Bytes";
  if (type == "Int64Array&") return "&int64[]";
  if (type == "XtFileDownloadRoutine") return "routine";
  if (type.rfind("RecordArray<", 0) == 0) return "&Record[](" + between('<', '>') + ")";
  if (type.rfind("Record<", 0) == 0) return "&Record(" + between('<', '>') + ")";
  return "";
}

std::string WireResultOf(std::string_view result) {
  if (result == "Text") return "Text";
  if (result == "bool") return "bool";
  if (result == "int32_t") return "int32";
  if (result == "int64_t") return "int64";
  if (result == "void") return "none";
  if (result == "TextCodeParser") return "address";
  return "?";
}

#if defined(XT_HAVE_HOST_STANDINS)
// The substitute host's wire table, written independently, names the same host functions in the same order, with
// the same result kinds; the one function it names besides is the question registration asks.
TEST(OperationTable, TheSubstituteHostsTableNamesTheSameFunctions) {
  ASSERT_GT(host::kHostFunctionCount, 0u);
  EXPECT_STREQ(host::kHostFunctions[0].name, "框架正在初始化");
  std::size_t row = 1;
  for (const OperationInfo& operation : Operations()) {
    if (operation.apiName.empty()) continue;  // the voice operations call no host function of their own
    ASSERT_LT(row, host::kHostFunctionCount) << "the host's table ends before " << operation.name;
    const host::HostFunction& function = host::kHostFunctions[row++];
    EXPECT_EQ(Utf8(operation.apiName), function.name) << operation.number << " " << operation.name;
    EXPECT_EQ(WireResultOf(operation.result), host::ResultKindName(function.result)) << operation.name;
  }
  EXPECT_EQ(row, host::kHostFunctionCount) << "the host's table names functions the binding has no operation for";
}

// For the operations that pass every parameter in order, each argument has the same kind in both tables and, where
// the host's table names the argument, the same role. (The others are checked argument by argument against the
// recorded calls by the wire test.)
TEST(OperationTable, PlainOperationsPassTheKindsAndRolesOfTheHostsTable) {
  int compared = 0;
  for (const OperationInfo& operation : Operations()) {
    if (operation.hooks != "Plain" || operation.apiName.empty()) continue;
    std::optional<std::size_t> row = host::FindHostFunction(Utf8(operation.apiName));
    ASSERT_TRUE(row.has_value()) << operation.name;
    const host::HostFunction& function = host::kHostFunctions[*row];
    ASSERT_EQ(operation.parameters.size(), function.count) << operation.name;
    for (std::size_t k = 0; k < function.count; ++k) {
      const hostapi::ParameterInfo& parameter = operation.parameters[k];
      const host::ArgShape& argument = function.arguments[k];
      std::string where = std::string(operation.name) + " " + std::string(parameter.role);
      EXPECT_EQ(WireKindOf(parameter.type), host::KindLabel(argument)) << where;
      if (argument.role != nullptr) {
        EXPECT_EQ(std::string(parameter.role), argument.role) << where;
      }
      // A parameter the binding lets the caller leave out is one the host lets be left out; the converse need not
      // hold, since an optional argument followed by a required one is written out by the caller.
      if (!parameter.leftOut.empty()) {
        EXPECT_NE(argument.flags & host::kOptional, 0) << where << " is optional";
      }
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}
#endif

// Every parameter is named by what it holds: no name made of a kind word and a number ("text1", "number2",
// "value"), unless it is the word the host's table uses for that argument.
TEST(OperationTable, ParametersAreNamedByRole) {
  const std::regex byKind("(number|value|real|integer|string)[0-9]*[ab]?|(text|bytes|flag|out)[0-9]+[ab]?|outValue.*|.*[0-9]");
  // The host's table names these by position, since the contract gives no meaning to tell them apart.
  const std::set<std::string_view> hostWords = {"out1", "out2", "out3", "bytes", "bytes1", "bytes2", "flag", "out"};
  std::set<std::string_view> seen;
  for (const OperationInfo& operation : Operations()) {
    std::set<std::string_view> roles;
    for (const hostapi::ParameterInfo& parameter : operation.parameters) {
      std::string role(parameter.role);
      EXPECT_TRUE(roles.insert(parameter.role).second) << operation.name << " repeats " << role;
      if (std::regex_match(role, byKind)) {
        EXPECT_EQ(hostWords.count(parameter.role), 1u) << operation.name << ": " << role << " says its kind, not its role";
      }
    }
  }
}

// The catalogue index and the sensitive mark: every index belongs to the catalogue and names the operation's API,
// and only catalogued APIs are marked sensitive (permissions are asked for by index). Every row says what it does.
TEST(OperationTable, CatalogueIndicesSensitiveMarksAndDescriptions) {
  int sensitive = 0;
  for (const OperationInfo& operation : Operations()) {
    EXPECT_FALSE(operation.description.empty()) << operation.name;
    if (operation.catalogueIndex < 0) {
      EXPECT_FALSE(operation.sensitive) << operation.name;
      continue;
    }
    EXPECT_LT(operation.catalogueIndex, hostapi::ApiCatalogue::kEntryCount) << operation.name;
    EXPECT_EQ(hostapi::ApiCatalogue::NameTable(operation.catalogueIndex), operation.apiName) << operation.name;
    sensitive += operation.sensitive ? 1 : 0;
  }
  EXPECT_GT(sensitive, 0);
}

TEST(OperationTable, NamesAndLookupKeysAreUnique) {
  std::set<std::string_view> names;
  std::set<std::u16string_view> keys;
  int withoutHostFunction = 0;
  for (const OperationInfo& operation : Operations()) {
    EXPECT_TRUE(names.insert(operation.name).second) << operation.name;
    if (operation.apiName.empty()) {
      ++withoutHostFunction;
      EXPECT_EQ(operation.family, "Voice") << operation.name;
    } else {
      EXPECT_TRUE(keys.insert(operation.apiName).second) << operation.name;
    }
  }
  EXPECT_EQ(withoutHostFunction, 3);
}

// ---------------------------------------------------------------------------------------------------------------------
// The reference list of docs/hostapi.md
// ---------------------------------------------------------------------------------------------------------------------

std::string ReferenceList() {
  std::ostringstream out;
  out << "| # | API name | index | family | operation | what it does | own work |\n|---|---|---|---|---|---|---|\n";
  for (const OperationInfo& operation : Operations()) {
    out << "| " << operation.number << " | "
        << (operation.apiName.empty() ? "—" : "\"" + Utf8(operation.apiName) + "\"") << " | "
        << (operation.catalogueIndex < 0 ? "—" : std::to_string(operation.catalogueIndex))
        << (operation.sensitive ? " sensitive" : "") << " | " << operation.family << " | `" << operation.result << " "
        << operation.name << "(";
    for (std::size_t k = 0; k < operation.parameters.size(); ++k) {
      const hostapi::ParameterInfo& parameter = operation.parameters[k];
      out << (k > 0 ? ", " : "") << parameter.type << " " << parameter.role;
      if (!parameter.leftOut.empty()) out << " = " << parameter.leftOut;
    }
    out << ")` | " << operation.description << " | " << (operation.hooks == "Plain" ? "" : std::string(operation.hooks))
        << " |\n";
  }
  return out.str();
}

TEST(OperationTable, TheDocumentationListsEveryOperation) {
  std::string problem = CheckGeneratedText("docs/hostapi.md",
                                           "<!-- operations: begin (generated from hostapi/operation_table.inc) -->\n",
                                           "<!-- operations: end -->", ReferenceList());
  EXPECT_TRUE(problem.empty()) << problem;
}

// ---------------------------------------------------------------------------------------------------------------------
// Every operation against a host that offers nothing
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, EveryOperationWithoutItsFunctionGivesTheEmptyResult) {
  Bind();  // the description names nothing
  Samples samples;
  for (const SweptOperation& operation : SweptOperations()) {
    Outcome outcome = operation.call(api, samples);
    EXPECT_TRUE(outcome.text.empty()) << operation.name;
    EXPECT_EQ(outcome.number, 0) << operation.name;
    if (outcome.kind == 'P') {
      EXPECT_TRUE(outcome.ownParser) << operation.name;
    }
  }
  EXPECT_TRUE(host.Calls().empty());

  // Variables keep their content: no host, no change. Only the three list operations empty theirs first.
  for (std::size_t k = 0; k < samples.texts.size(); ++k) {
    EXPECT_EQ(samples.texts[k].view().substr(0, 4), "kept") << k;
  }
  for (const Bytes& bytes : samples.byteses) EXPECT_EQ(bytes.view().substr(0, 4), "kept");
  for (int32_t value : samples.int32s) EXPECT_GE(value, 0x3000);
  for (int64_t value : samples.int64s) EXPECT_GE(value, 0x6000000100000000LL);
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::FriendInfo>>()) EXPECT_TRUE(records->empty());
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::GroupListItem>>()) EXPECT_TRUE(records->empty());
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::GroupMemberInfo>>()) EXPECT_TRUE(records->empty());
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::ForwardedMessage>>()) EXPECT_EQ(records->size(), 1u);
  for (auto* record : samples.All<hostapi::Record<hostapi::PaymentVerification>>()) EXPECT_TRUE(*record);
  for (auto* accounts : samples.All<hostapi::Int64Array>()) EXPECT_EQ(accounts->size(), 2u);
  EXPECT_GT(samples.texts.size(), 5u);
}

TEST_F(HostApiTest, EveryOperationOfAnInitialisingHostCallsNothing) {
  host.Provide<"框架正在初始化", I>();
  host.ScriptFor("框架正在初始化").number = 1;
  for (const hostapi::OperationInfo& operation : Operations()) {
    if (!operation.apiName.empty()) host.Describe(Utf8(operation.apiName), "4096");  // nothing is callable there
  }
  Bind();
  ASSERT_EQ(api.HostInitialising(), 1);
  Samples samples;
  for (const SweptOperation& operation : SweptOperations()) operation.call(api, samples);
  EXPECT_EQ(host.Calls().size(), 1u) << "only the question itself";
}

}  // namespace
}  // namespace xt::test
