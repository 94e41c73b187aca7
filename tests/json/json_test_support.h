// Helpers shared by the JSON tests: UTF-16 and code page 936 texts from literals, parsing into a fresh tree, and
// a caret under an error position.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "platform/codepage936.h"

namespace xt::json::test {

// ASCII (or Latin-1) to UTF-16, for literals of the tables.
inline std::u16string Wide(std::string_view ascii) {
  std::u16string out;
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// UTF-16 to ASCII, for failure messages; other units become "?".
inline std::string Narrow(std::u16string_view wide) {
  std::string out;
  for (char16_t c : wide) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// UTF-16 to code page 936 through the platform codec.
inline std::string Gbk(std::u16string_view wide) {
  std::string out(wide.size() * 2, '\0');
  out.resize(xt::platform::WideToGbk(wide.data(), wide.size(), out.data()));
  return out;
}

// The text with a caret line under `position`, for messages about error positions.
inline std::string Caret(std::string_view text, int32_t position) {
  std::string out(text);
  out += "\n";
  for (int32_t k = 0; k < position && k < static_cast<int32_t>(text.size()) + 2; ++k) out += ' ';
  out += "^";
  return out;
}

// A tree on its own heap, freed when the object ends.
class Tree {
 public:
  explicit Tree(JsonHeap* heap = JsonHeap::Module()) : root_(NewObjectNode(heap)) {}
  ~Tree() { FreeNode(root_); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  JsonNode* root() const { return root_; }
  int32_t Parse(std::string_view ascii, int32_t options = kDecodeUnicodeEscapes, int32_t* position = nullptr) {
    std::u16string text = Wide(ascii);
    text.push_back(0);
    return ParseJson(root_, text, options, position);
  }
  std::string Write(bool pretty = false, bool escape = true) const {
    return Narrow(WriteJson(root_, pretty, escape, 0).view());
  }

 private:
  JsonNode* root_;
};

}  // namespace xt::json::test

namespace xt::json::test {

// Fails the test when it leaves blocks allocated in the module's JsonHeap (every JSON test frees what it makes).
class JsonTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = JsonHeap::Module()->LiveBlocks(); }
  void TearDown() override { EXPECT_EQ(JsonHeap::Module()->LiveBlocks(), before_) << "blocks leaked in the JsonHeap"; }

 private:
  std::size_t before_ = 0;
};

}  // namespace xt::json::test
