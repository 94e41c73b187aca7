// The data folder: the one path join, the path the host's folder gives, and the safe creation of a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "hostapi/host_api.h"
#include "kit/data_folder.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/run_directory.h"
#include "tests/support/test_paths.h"

namespace {

using xt::kit::JoinDataPath;

constexpr bool kWindows = xt::platform::kPathSeparator == '\\';

std::string RunFile(std::string_view name) {
  return std::string(xt::platform::RunDirectory().view()) + xt::platform::kPathSeparator + std::string(name);
}

TEST(DataFolder, JoinInsertsOneSeparatorWhereNeeded) {
  struct Case {
    std::string directory;
    std::string expected;
  };
  // "\x81\x5C" is one code page 936 character whose second byte is the code of "\".
  std::vector<Case> cases = kWindows
      ? std::vector<Case>{{"C:\\h\\data", "C:\\h\\data\\img.txt"},
                          {"C:\\h\\data\\", "C:\\h\\data\\img.txt"},
                          {"C:/h/data/", "C:/h/data/img.txt"},
                          {"C:\\h\\\x81\x5C", "C:\\h\\\x81\x5C\\img.txt"},
                          {"C:\\h\\\x81\x5C\\", "C:\\h\\\x81\x5C\\img.txt"},
                          {"\\\\server\\share", "\\\\server\\share\\img.txt"},
                          {"", RunFile("img.txt")},
                          {"data\\", RunFile("data\\img.txt")}}
      : std::vector<Case>{{"/h/data", "/h/data/img.txt"},
                          {"/h/data/", "/h/data/img.txt"},
                          {"/h/\x81\x5C", "/h/\x81\x5C/img.txt"},
                          {"/", "/img.txt"},
                          {"", RunFile("img.txt")},
                          {"data", RunFile("data/img.txt")}};
  for (const Case& c : cases) EXPECT_EQ(JoinDataPath(c.directory, "img.txt"), c.expected) << c.directory;
}

// The folder is asked for at every call: a later answer of the host gives a later path.
TEST(DataFolder, DataFilePathAsksTheHostEachTime) {
  xt::host::ResetStandIns();
  xt::host::SetExpectedKey("key");
  xt::hostapi::HostApi api;
  api.Init(xt::hostapi::ApiDescription(xt::host::ApiDescription()), xt::hostapi::PluginKey("key"));
  std::string first = kWindows ? "C:\\data\\" : "/data/";
  std::string second = kWindows ? "D:\\other" : "/other";
  xt::host::QueueAnswer("取插件数据目录", {.text = first});
  xt::host::QueueAnswer("取插件数据目录", {.text = second});
  EXPECT_EQ(xt::kit::DataFilePath(api, "settings.json"), first + "settings.json");
  EXPECT_EQ(xt::kit::DataFilePath(api, "settings.json"), second + xt::platform::kPathSeparator + "settings.json");
  EXPECT_EQ(xt::host::RecordedCallsTo("取插件数据目录").size(), 2u);
  xt::host::ResetStandIns();
}

TEST(DataFolder, CreationIsAllOrNothing) {
  xt::test::TemporaryDirectory folder;
  std::string path = folder.File("img.txt");
  EXPECT_EQ(xt::kit::CreateFileIfMissing(path, "a\r\nb"), xt::kit::FileCreation::kCreated);
  xt::Bytes content;
  ASSERT_TRUE(xt::platform::ReadWholeFile(path, &content));
  EXPECT_EQ(content.view(), "a\r\nb");

  EXPECT_EQ(xt::kit::CreateFileIfMissing(path, "other"), xt::kit::FileCreation::kExisted);
  ASSERT_TRUE(xt::platform::ReadWholeFile(path, &content));
  EXPECT_EQ(content.view(), "a\r\nb") << "an existing list is never replaced";

  // A folder that does not exist: nothing is created, and no temporary stays behind in the parent.
  std::string missing = folder.File("missing");
  EXPECT_EQ(xt::kit::CreateFileIfMissing(xt::test::JoinPath(missing, "img.txt"), "x"),
            xt::kit::FileCreation::kFailed);
  EXPECT_FALSE(xt::platform::PathExists(missing));
  // A directory named img.txt counts as something that exists.
  std::string dirPath = folder.File("sub");
  ASSERT_TRUE(xt::platform::CreateDirectoryAt(dirPath));
  ASSERT_TRUE(xt::platform::CreateDirectoryAt(xt::test::JoinPath(dirPath, "img.txt")));
  EXPECT_EQ(xt::kit::CreateFileIfMissing(xt::test::JoinPath(dirPath, "img.txt"), "x"),
            xt::kit::FileCreation::kExisted);
}

}  // namespace
