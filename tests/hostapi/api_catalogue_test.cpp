// The API catalogue: every index, the Null entries, the ends, and how it agrees with the operation table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hostapi/api_catalogue.h"
#include "hostapi/operation_info.h"
#include "platform/codepage936.h"
#include "tests/hostapi/fake_host.h"

namespace xt::test {
namespace {

using hostapi::ApiCatalogue;

// The constructor builds the catalogue and gtest makes a new fixture for each test, so a test of
// the unbuilt state has to use plain TEST.
class ApiCatalogueTest : public ::testing::Test {
 protected:
  ApiCatalogueTest() { catalogue.Build(); }
  ApiCatalogue catalogue;
};

// Indices that exist but carry no name: Exists is true, NameAt is empty and the document holds a
// JSON null.
const std::set<int32_t> kNullEntries = {62, 76, 123, 126, 154, 155, 156};

std::string Utf16ToGbk(std::u16string_view wide) {
  // The length is asked for first so that the string has its final size before WideToGbk writes
  // into it.
  std::string gbk(platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  platform::WideToGbk(wide.data(), wide.size(), gbk.data());
  return gbk;
}

TEST_F(ApiCatalogueTest, EveryIndexReadsItsName) {
  for (int32_t index = 0; index < ApiCatalogue::kEntryCount; ++index) {
    bool exists = false;
    Text name = catalogue.NameAt(index, &exists);
    EXPECT_TRUE(exists) << index;
    EXPECT_TRUE(catalogue.Exists(index)) << index;
    EXPECT_EQ(name.empty(), kNullEntries.count(index) == 1) << index;
    EXPECT_EQ(std::string(name.view()), Utf16ToGbk(ApiCatalogue::NameTable(index))) << index;
  }
}

TEST_F(ApiCatalogueTest, TheEndsAndTheGaps) {
  struct Case {
    int32_t index;
    bool exists;
    const char* name;  // UTF-8
  };
  // kEntryCount is one past the last index. The int32 extremes are tried too; the smallest is
  // written as a subtraction because 2147483648 does not fit in a 32-bit int.
  const Case cases[] = {{0, true, "输出日志"},   {2, true, "发送群消息"}, {14, true, "上传群图片"},
                        {149, true, "领取红包"}, {225, true, "翻译"},     {62, true, ""},
                        {156, true, ""},         {ApiCatalogue::kEntryCount, false, ""},      {-1, false, ""},
                        {2147483647, false, ""}, {-2147483647 - 1, false, ""}};
  for (const Case& c : cases) {
    // Starting from the opposite of the expected answer makes the check fail when NameAt leaves
    // the flag unwritten.
    bool exists = !c.exists;
    EXPECT_EQ(catalogue.NameAt(c.index, &exists), Gbk(c.name)) << c.index;
    EXPECT_EQ(exists, c.exists) << c.index;
  }
}

TEST_F(ApiCatalogueTest, TheDocumentHoldsAnArrayOfEveryEntryWithTheGapsAsNulls) {
  json::JsonDocument& document = catalogue.Document();
  EXPECT_EQ(document.CountAt("API"), ApiCatalogue::kEntryCount);
  EXPECT_EQ(document.TypeAt("API"), json::JsonType::Array);
  std::set<int32_t> nulls;
  for (int32_t index = 0; index < ApiCatalogue::kEntryCount; ++index) {
    if (document.TypeAt(ApiCatalogue::PathOf(index).view()) == json::JsonType::Null) nulls.insert(index);
  }
  EXPECT_EQ(nulls, kNullEntries);
  EXPECT_EQ(std::string(ApiCatalogue::PathOf(62).view()), "API[62]");
}

TEST(ApiCatalogueUnbuilt, HasNoEntries) {
  // Without Build even index 0, which a built catalogue has, is absent.
  ApiCatalogue catalogue;
  EXPECT_FALSE(catalogue.Exists(0));
  EXPECT_EQ(catalogue.NameAt(0), "");
}

TEST_F(ApiCatalogueTest, BuildingTwiceGivesTheSameCatalogue) {
  // The fixture has already built once; a Build that appended would double the count.
  catalogue.Build();
  EXPECT_EQ(catalogue.Document().CountAt("API"), ApiCatalogue::kEntryCount);
  EXPECT_EQ(catalogue.NameAt(225), Gbk("翻译"));
}

// The catalogue and the operations name the same host functions, apart from the ones each lacks by design, and an
// operation's index is the one its name has in the catalogue.
TEST(ApiCatalogueAndOperations, AgreeOnTheirNames) {
  std::set<std::u16string_view> operations;
  for (const hostapi::OperationInfo& operation : hostapi::Operations()) {
    if (operation.apiName.empty()) continue;
    operations.insert(operation.apiName);
    if (operation.catalogueIndex >= 0) {
      EXPECT_EQ(ApiCatalogue::NameTable(operation.catalogueIndex), operation.apiName) << operation.name;
    }
  }
  std::set<std::u16string_view> catalogued;
  for (int32_t index = 0; index < ApiCatalogue::kEntryCount; ++index) {
    std::u16string_view name = ApiCatalogue::NameTable(index);
    if (name.empty()) continue;
    EXPECT_TRUE(catalogued.insert(name).second) << "index " << index << " repeats a name";
    if (name != u"领取红包") {
      EXPECT_EQ(operations.count(name), 1u) << "index " << index << " has no operation";
    }
  }
  // With names unique, the set holds one element per named entry: the entry count less the seven
  // in kNullEntries.
  EXPECT_EQ(catalogued.size(), static_cast<std::size_t>(ApiCatalogue::kEntryCount) - kNullEntries.size());
  // Pins the exception made in the loop above: once an operation takes this name, this line fails.
  EXPECT_EQ(operations.count(u"领取红包"), 0u);

  // The operations the catalogue does not number are the table's Unlisted ones, and only those.
  for (const hostapi::OperationInfo& operation : hostapi::Operations()) {
    if (operation.apiName.empty()) continue;
    // Comparing two booleans checks both directions: an uncatalogued name must have a negative
    // index, and a negative index must mean an uncatalogued name.
    EXPECT_EQ(catalogued.count(operation.apiName) == 0, operation.catalogueIndex < 0) << operation.name;
  }
}

}  // namespace
}  // namespace xt::test
