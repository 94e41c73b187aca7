// The parser's two ways of reading a token agree: the fast path for standard tokens and the general scan of the
// lenient grammar give the same result code, error position and tree (types, keys, values and number texts) for
// every text. The texts are the edge cases of the grammar, standard documents, and seeded random mutations of both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "json/json_parser.h"
#include "platform/number_text.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::JsonTest;
using test::Narrow;
using test::Tree;
using test::Wide;

class JsonParserPathsTest : public JsonTest {};

// Everything a caller can see of a tree, in one text: each node's type, key, value bits and texts, in order.
std::string Dump(const JsonNode* root) {
  std::string out;
  std::vector<const JsonNode*> pending{root};
  while (!pending.empty()) {
    const JsonNode* node = pending.back();
    pending.pop_back();
    out += std::to_string(static_cast<int>(NodeType(node)));
    out += "<" + Narrow(NodeKey(node)) + ">";
    switch (NodeType(node)) {
      case JsonType::Real:
      case JsonType::Integer:
      case JsonType::Boolean: {
        // A Real's double as a reader sees it (a parsed one may be read from its text).
        uint64_t bits;
        double real = ReadReal(node);
        if (NodeType(node) == JsonType::Real) std::memcpy(&bits, &real, sizeof bits);
        else std::memcpy(&bits, &node->value, sizeof bits);
        out += std::to_string(bits) + "'" + std::string(NumberText(node).view()) + "'";
        break;
      }
      case JsonType::String:
        for (char16_t c : StringValue(node)) out += std::to_string(c) + ",";
        break;
      default:
        out += "#" + std::to_string(ChildCount(node));
        break;
    }
    out += ";";
    for (int32_t k = ChildCount(node); k-- > 0;) pending.push_back(ItemAt(node, k));
  }
  return out;
}

struct Outcome {
  int32_t code;
  int32_t position;
  std::string tree;
};

Outcome ParseWith(detail::ParseMethod method, const std::u16string& text, int32_t options) {
  Tree tree;
  Outcome outcome;
  outcome.position = -1;
  outcome.code = detail::ParseJsonWith(tree.root(), text, options, &outcome.position, method);
  outcome.tree = Dump(tree.root());
  return outcome;
}

// The fast path into an arena against the general scan into the pools: the way the tokens are read and where the
// blocks come from both change nothing a caller sees.
void ExpectAgreement(const std::u16string& text, int32_t options) {
  using Memory = detail::ParseMethod::Memory;
  Outcome fast = ParseWith({true, Memory::Arena}, text, options);
  Outcome general = ParseWith({false, Memory::Pools}, text, options);
  EXPECT_EQ(fast.code, general.code) << Narrow(text) << " options " << options;
  EXPECT_EQ(fast.position, general.position) << Narrow(text) << " options " << options;
  EXPECT_EQ(fast.tree, general.tree) << Narrow(text) << " options " << options;
}

// Texts that reach each branch of both paths: standard tokens, and every way a token can stop being one.
const char* const kTexts[] = {
    "{\"a\":1,\"b\":[true,null,\"x\"]}", "[1,2,]", "[1,,2]", "{\"a\":1,}", "{,}", "{\"\":1}", "{a:1}", "{'a':'b'}",
    "[\"a\"\"b\"]", "[\"a\" \"b\"]", "[1 2]", "[1 ]", "[ 1 , 2 ]", "{ \"a\" : 1 , \"b\" : 2 }", "{\"a\" :{}}",
    "{\"a\":1}{\"b\":2}", "{\"a\":1}[2]", "[1][2]", "{}{\"a\":1}", "[[1] 2]", "[[1] [2]]", "{\"a\" 1}", "{\"a\":}",
    "{\"a\"}", "{\"a\":\"x", "{\"a\":1", "[", "{\"a\":1,\"a\":2,\"b\":3}", "[1.50,1E+5,+5,007,-,.5,1-2,1.,1e,1e+]",
    "[-0,-0.0,0.000,1e400,-1e400,1e-400,4.9e-324,2.2250738585072014e-308,9007199254740993,0.1,123456789012345678901]",
    "[12345678901234567890,99999999999999999999,-9223372036854775808,-9223372036854775809,18446744073709551616]",
    "[-65.613616999999977,43.420273000000009,-65.625,1.7976931348623157e308,5e-20,5e-19,1e19,1e20]",
    "[true,false,null,tru,nulll,truex,true1,\"true\"]", "[\"\\u4e2d\",\"\\n\",\"\\u\",\"\\u12\",\"a\\\"b\",\"\\\\\"]",
    "{\"\\u0041\":1,\"\\u0000\":2,\"a\\\\b\":3}", "[\"x\"y,1]", "[1\"a\"]", "[1\\u0030]", "{\"a\":1:2}", "{\"a\":\"x\":1}",
    "{\"k\":[1,{\"j\":[]}],\"l\":{\"m\":{\"n\":null}}}", "[\"a\",\"b\"}", "{\"a\":1]", "123", " 123", "true", " true",
    "\"x\"", "\"{\"", "{}x", "x{\"a\":1}y", "[\"a\x01\",1\x01,\x01]", "[\"\\", "[\\u", "{\"a\":\"\\",
    "{\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k1\":10}",
    // Escapes that reach into the closing quote: a \u run over it, a backslash before it.
    "[\"\\u123\",\"a\\u1234\\u12\",\"\\u1\\\"\"]", "{\"b\":\"\\u1\x01\"\\\"}",
};

TEST_F(JsonParserPathsTest, EdgeCasesAgree) {
  for (const char* text : kTexts) {
    for (int32_t options = 0; options < 4; ++options) ExpectAgreement(Wide(text), options);
  }
}

TEST_F(JsonParserPathsTest, ZeroUnitsEndTheTextWherever) {
  // The fast path stops at any zero unit; the text ends at the first.
  for (const char* text : {"[1,2]", "{\"a\":\"bc\"}", "[\"\\u0041\"]", "[12.5e3]", "{\"ab\":[true]}"}) {
    std::u16string wide = Wide(text);
    for (std::size_t at = 0; at <= wide.size(); ++at) {
      std::u16string cut = wide;
      cut.insert(cut.begin() + static_cast<std::ptrdiff_t>(at), u'\0');
      cut += u"garbage]";
      ExpectAgreement(cut, kDecodeUnicodeEscapes);
    }
  }
}

TEST_F(JsonParserPathsTest, RandomMutationsAgree) {
  // Seeded mutations: units inserted, replaced or dropped, drawn from what matters to the grammar.
  static const char16_t kUnits[] = u"{}[]:,\"'\\ \t\r\nx0123456789.-+eEtrufalsn/b\u4e2d\u015b\u005c\u0000";
  constexpr std::size_t kUnitCount = sizeof kUnits / sizeof kUnits[0];
  uint64_t state = 12345;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int cases = 0;
  for (const char* text : kTexts) {
    for (int round = 0; round < 60; ++round) {
      std::u16string wide = Wide(text);
      for (uint64_t edits = 1 + next() % 3; edits > 0; --edits) {
        std::size_t at = wide.empty() ? 0 : static_cast<std::size_t>(next() % (wide.size() + 1));
        char16_t unit = kUnits[next() % kUnitCount];
        switch (next() % 3) {
          case 0: wide.insert(wide.begin() + static_cast<std::ptrdiff_t>(at), unit); break;
          case 1: if (at < wide.size()) wide[at] = unit; break;
          default: if (at < wide.size()) wide.erase(at, 1); break;
        }
      }
      ExpectAgreement(wide, static_cast<int32_t>(next() % 4));
      ++cases;
    }
  }
  EXPECT_GT(cases, 1000);
}

TEST_F(JsonParserPathsTest, RealsAgreeWithTheDecimalReader) {
  // The fast path converts standard reals in integer arithmetic; every value must be the reader's.
  uint64_t state = 99;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  };
  std::u16string text = u"[";
  std::vector<std::string> tokens;
  for (int k = 0; k < 20000; ++k) {
    std::string token;
    if (next() % 4 == 0) token += "-";
    std::string digits = std::to_string(next() % 100000000000000000ull + (next() % 4 == 0 ? 0 : 1));
    std::size_t cut = next() % (digits.size() + 1);
    token += digits.substr(0, cut == 0 ? 1 : cut);
    if (cut < digits.size() && cut != 0) token += "." + digits.substr(cut);
    if (next() % 3 == 0) token += (next() % 2 ? "e" : "E") + std::to_string(static_cast<int>(next() % 50) - 25);
    tokens.push_back(token);
    if (k) text += u',';
    text += Wide(token);
  }
  text += u"]";
  Tree tree;
  ASSERT_EQ(ParseJson(tree.root(), text, kDecodeUnicodeEscapes, nullptr), kParseOk);
  ASSERT_EQ(ChildCount(tree.root()), static_cast<int32_t>(tokens.size()));
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const JsonNode* item = ItemAt(tree.root(), static_cast<int64_t>(k));
    if (NodeType(item) != JsonType::Real) continue;
    double expected = platform::ReadDecimalReal(tokens[k].data(), tokens[k].size());
    uint64_t a;
    uint64_t b;
    double got = ReadReal(item);
    std::memcpy(&a, &got, sizeof a);
    std::memcpy(&b, &expected, sizeof b);
    EXPECT_EQ(a, b) << tokens[k];
  }
}

}  // namespace
}  // namespace xt::json
