// Files and directories on both backends, with ASCII and code page 936 names.
#include <gtest/gtest.h>

#include <string>

#include "platform/bytes.h"
#include "platform/codepage936.h"
#include "platform/files.h"
#include "platform/run_directory.h"
#include "platform/tick.h"
#include "tests/support/special_files.h"
#include "tests/support/test_paths.h"

#include <chrono>
#include <thread>

namespace {

using xt::Bytes;
using namespace xt::platform;

// Converts in two passes: the first call gives the byte count, the second fills a string of
// exactly that size. No terminator is counted, since std::string keeps its own; one double-byte
// character gives a string of size 2.
std::string Gbk(const std::u16string& wide) {
  std::string out(WideToGbkLength(wide.data(), wide.size()), '\0');
  WideToGbk(wide.data(), wide.size(), out.data());
  return out;
}

class Files : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the tests can reuse plain names such
  // as "from" or "missing" without sharing a folder object.
  xt::test::TemporaryDirectory folder_;
};

TEST_F(Files, WriteThenReadBack) {
  // The explicit 12 counts 4 + 1 + 5 + 2 bytes; without it the string would end at the zero byte,
  // after "zero". The "\r\n" would show a newline translation on the way to or from the disk.
  const std::string contents[] = {"", "x", std::string("zero\0bytes\r\n", 12), std::string(100000, '\xB3')};
  for (const std::string& content : contents) {
    std::string path = folder_.File("data.bin");
    ASSERT_TRUE(WriteWholeFile(path, content.data(), content.size()));
    // Starts non-empty so that a successful read must replace the old bytes, which matters most
    // for the empty file.
    Bytes read("old", 3);
    ASSERT_TRUE(ReadWholeFile(path, &read));
    EXPECT_EQ(read.view(), content);
  }
}

TEST_F(Files, WritingTruncates) {
  std::string path = folder_.File("t.txt");
  ASSERT_TRUE(WriteWholeFile(path, "long content", 12));
  // If the old tail survived, the file would read back as "abng content".
  ASSERT_TRUE(WriteWholeFile(path, "ab", 2));
  Bytes read;
  ASSERT_TRUE(ReadWholeFile(path, &read));
  EXPECT_EQ(read.view(), "ab");
}

TEST_F(Files, FailedReadsLeaveTheOutputAsItWas) {
  // One object goes through the three failing reads, so a change made by any of them shows in the
  // single check at the end.
  Bytes read("keep", 4);
  EXPECT_FALSE(ReadWholeFile(folder_.File("missing"), &read));
  EXPECT_FALSE(ReadWholeFile(folder_.path(), &read));  // a directory
  EXPECT_FALSE(ReadWholeFile("", &read));
  EXPECT_EQ(read.view(), "keep");
  EXPECT_FALSE(ReadWholeFile(folder_.File("missing"), nullptr));
}

// What is not a regular disk file is refused at once: a FIFO without a writer (which a plain open waits on for
// ever), a character device. The output stays as it was.
TEST_F(Files, OnlyRegularFilesAreRead) {
  std::string fifoFolder = xt::test::FifoFolder(folder_);
  ASSERT_FALSE(fifoFolder.empty()) << "no FIFO (under Wine ctest's fixture special_files makes it)";
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a FIFO without a writer", xt::test::JoinPath(fifoFolder, xt::test::kFifoName)},
#if defined(_WIN32)
      {"the device NUL", "NUL"},
      {"a device of the file system", "Z:\\dev\\zero"},
#else
      {"a device", "/dev/null"},
      {"an endless device", "/dev/zero"},
#endif
  };
  // Shows that the read below is refused because of what the path is, not because nothing is
  // there. The FIFO must stay the first row for these two checks.
  EXPECT_TRUE(PathExists(cases[0].path)) << "a FIFO exists";
  EXPECT_FALSE(DirectoryExists(cases[0].path));
  for (const Case& c : cases) {
    Bytes read("keep", 4);
    // Starts as true, so the check below passes only if the read ran and returned false.
    bool ok = true;
    EXPECT_TRUE(xt::test::FinishesWithin(std::chrono::seconds(5), c.path, [&] { ok = ReadWholeFile(c.path, &read); }))
        << c.what << ": the read waited";
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(read.view(), "keep") << c.what;
  }
}

TEST_F(Files, ExistenceOfFilesAndDirectories) {
  std::string file = folder_.File("f");
  ASSERT_TRUE(WriteWholeFile(file, "1", 1));
  struct Case {
    std::string path;
    bool exists;
    bool directory;
  } cases[] = {
      {file, true, false},
      {folder_.path(), true, true},
      {folder_.File("missing"), false, false},
      {xt::test::JoinPath(folder_.File("missing"), "deeper"), false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
    EXPECT_EQ(DirectoryExists(c.path), c.directory) << c.path;
  }
}

TEST_F(Files, CreatingDirectories) {
  std::string dir = folder_.File("sub");
  EXPECT_TRUE(CreateDirectoryAt(dir));
  EXPECT_TRUE(DirectoryExists(dir));
  // Success means that the directory is there afterwards, not that this call made it.
  EXPECT_TRUE(CreateDirectoryAt(dir));  // already there
  std::string file = folder_.File("plain");
  ASSERT_TRUE(WriteWholeFile(file, "1", 1));
  EXPECT_FALSE(CreateDirectoryAt(file));  // a file is in the way
  // Only the last component is created; a missing parent is a failure.
  EXPECT_FALSE(CreateDirectoryAt(xt::test::JoinPath(folder_.File("no-parent"), "child")));
  EXPECT_FALSE(CreateDirectoryAt(""));
}

TEST_F(Files, DeletingFiles) {
  std::string file = folder_.File("doomed");
  ASSERT_TRUE(WriteWholeFile(file, "1", 1));
  EXPECT_TRUE(DeleteFileAt(file));
  EXPECT_FALSE(PathExists(file));
  EXPECT_FALSE(DeleteFileAt(file));
  EXPECT_FALSE(DeleteFileAt(folder_.path()));  // directories are not files
  EXPECT_TRUE(DirectoryExists(folder_.path()));
  EXPECT_FALSE(DeleteFileAt(""));
}

TEST_F(Files, MovingNeverReplaces) {
  std::string from = folder_.File("from");
  std::string to = folder_.File("to");
  ASSERT_TRUE(WriteWholeFile(from, "A", 1));
  EXPECT_TRUE(MoveFileNoReplace(from, to));
  EXPECT_FALSE(PathExists(from));
  Bytes read;
  ASSERT_TRUE(ReadWholeFile(to, &read));
  EXPECT_EQ(read.view(), "A");

  // The first move took the source away, so it is written again, with other content, to tell a
  // refused move from a replaced target.
  ASSERT_TRUE(WriteWholeFile(from, "B", 1));
  EXPECT_FALSE(MoveFileNoReplace(from, to));  // the target exists: both stay as they are
  ASSERT_TRUE(ReadWholeFile(to, &read));
  EXPECT_EQ(read.view(), "A");
  ASSERT_TRUE(ReadWholeFile(from, &read));
  EXPECT_EQ(read.view(), "B");

  EXPECT_FALSE(MoveFileNoReplace(folder_.File("missing"), folder_.File("other")));
  EXPECT_FALSE(MoveFileNoReplace("", to));
  // The source still exists here, so the empty target alone must cause the refusal.
  EXPECT_FALSE(MoveFileNoReplace(from, ""));
}

// Names in code page 936, including a character whose trail byte is 0x5C (the backslash) and one whose trail byte
// is 0x7C, reach the file system as those characters on both platforms.
TEST_F(Files, ChineseNames) {
  const std::u16string names[] = {u"星糖数据.txt", u"嘰乗", u"億", u"图片 列表.txt"};
  for (const std::u16string& name : names) {
    // The prefix gives the directory a name of its own, so each difficult name is used at both
    // levels of the path. A bytewise search for a backslash would split a character whose trail
    // byte is 0x5C.
    std::string dir = folder_.File(Gbk(u"目录" + name));
    ASSERT_TRUE(CreateDirectoryAt(dir)) << Gbk(name);
    EXPECT_TRUE(DirectoryExists(dir));
    std::string file = xt::test::JoinPath(dir, Gbk(name));
    std::string content = Gbk(u"内容：") + Gbk(name);
    ASSERT_TRUE(WriteWholeFile(file, content.data(), content.size()));
    EXPECT_TRUE(PathExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    Bytes read;
    ASSERT_TRUE(ReadWholeFile(file, &read));
    EXPECT_EQ(read.view(), content);
    std::string moved = xt::test::JoinPath(dir, Gbk(u"移动") + Gbk(name));
    EXPECT_TRUE(MoveFileNoReplace(file, moved));
    EXPECT_TRUE(DeleteFileAt(moved));
    EXPECT_FALSE(PathExists(moved));
  }
}

TEST(RunDirectory, IsTheFolderOfTheRunningProgram) {
  std::string exe(ExecutablePath().view());
  std::string dir(RunDirectory().view());
  // Must stop the test here: back() on an empty string is undefined.
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_TRUE(PathExists(exe));
  EXPECT_NE(dir.back(), kPathSeparator);
  // Strictly longer, so the index and the substr below stay in range. With the folder "/a/b",
  // index 4 is the separator and the program's name starts at 5.
  ASSERT_GT(exe.size(), dir.size());
  EXPECT_EQ(exe.substr(0, dir.size()), dir);
  EXPECT_EQ(exe[dir.size()], kPathSeparator);
#if defined(_WIN32)
  EXPECT_EQ(exe.substr(dir.size() + 1), "xt_platform_tests.exe");
#else
  EXPECT_EQ(exe.substr(dir.size() + 1), "xt_platform_tests");
#endif
}

TEST(Tick, CountsMilliseconds) {
  uint32_t start = TickCountMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // For example, a start of 0xFFFFFFF0 and a later count of 0x2C give 0x3C, which is 60.
  uint32_t elapsed = TickCountMs() - start;  // unsigned: right across a wrap too
  // A 60 ms sleep can therefore measure as little as 44.
  EXPECT_GE(elapsed, 40u);  // GetTickCount advances in steps of 10 to 16 ms
  // Loose enough for a busy machine, yet a count in microseconds would give at least 60000 and
  // fail.
  EXPECT_LT(elapsed, 10000u);
}

}  // namespace
