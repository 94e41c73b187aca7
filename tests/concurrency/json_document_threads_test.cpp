// One JsonDocument shared by 16 threads: each operation holds the document's recursive lock, so concurrent reads
// and writes leave a consistent tree; a document that one thread closes and parses again while others read gives
// each reader either a value or the not-found result. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "json/json_document.h"

namespace xt::json {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 300;

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(JsonDocumentThreads, SixteenThreadsReadAndWriteOneDocument) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("{\"shared\":{\"a\":1,\"b\":2,\"c\":3},\"log\":[]}"));
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&document, &badReads, t] {
      std::string own = "t" + std::to_string(t);
      for (int k = 0; k < kRounds; ++k) {
        std::string key = own + ".k" + std::to_string(k);
        if (!document.SetInt64At(key, t * 100000 + k)) badReads.fetch_add(1);
        if (document.GetInt64AtW(u"shared.b") != 2) badReads.fetch_add(1);
        if (document.GetInt64At(key) != t * 100000 + k) badReads.fetch_add(1);
        JsonView item = document.AppendNewAt("log", JsonType::Integer);
        if (!item.HasRoot()) badReads.fetch_add(1);
        if (k % 50 == 0) {
          if (document.ToText().empty()) badReads.fetch_add(1);
          document.SortMembersAt(own, true);
          if (!document.MergeTextAt("shared", "{\"z\":" + std::to_string(t) + "}", 1, true)) badReads.fetch_add(1);
        }
        if (document.CountAtW(Wide(own)) != k + 1) badReads.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(document.CountAt("log"), kThreads * kRounds);
  for (int t = 0; t < kThreads; ++t) {
    std::string own = "t" + std::to_string(t);
    ASSERT_EQ(document.CountAt(own), kRounds);
    for (int k = 0; k < kRounds; ++k) {
      EXPECT_EQ(document.GetInt64At(own + ".k" + std::to_string(k)), t * 100000 + k);
    }
  }
  EXPECT_EQ(document.GetInt64At("shared.a"), 1);
  EXPECT_EQ(document.CountAt("shared"), 4);
}

TEST(JsonDocumentThreads, ReadersWhileTheDocumentIsClosedAndParsedAgain) {
  // HostApi's description is read by every host thread while Init may close it or parse it again.
  JsonDocument document;
  ASSERT_TRUE(document.Parse("{\"api\":5}"));
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads - 1; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        int64_t value = document.GetInt64AtW(u"api");
        if (value != 0 && value != 5) odd.fetch_add(1);
        if (document.ExistsAt("api") && document.GetTextAt("missing") != "") odd.fetch_add(1);
      }
    });
  }
  for (int k = 0; k < 2000; ++k) {
    document.Close();
    int32_t code = 1;
    int32_t position = 1;
    ASSERT_TRUE(document.Parse("{\"api\":5}", 1, &code, &position));
  }
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(document.GetInt64At("api"), 5);
}

}  // namespace
}  // namespace xt::json
