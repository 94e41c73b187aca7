// Fuzz target for the parser: both options, the invariants of a result, the writer's round trip (our own output
// always parses, and after one round trip the text is stable), and the agreement of the ways a parse can go: the
// fast path into an arena or the pools against the general scan into the pools give the same code, position and
// tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "json/decimal_number.h"
#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"

using namespace xt::json;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

// An escape can decode a key to the empty key ("\u0000"), which the parser accepts once but, as an empty key, refuses
// when it reads the written text back.
// Everything a reader can see of a tree: types, keys, value bits and texts, in order.
std::string Dump(const JsonNode* root) {
  std::string out;
  std::vector<const JsonNode*> pending{root};
  while (!pending.empty()) {
    const JsonNode* node = pending.back();
    pending.pop_back();
    out += static_cast<char>('0' + static_cast<int>(NodeType(node)));
    for (char16_t c : NodeKey(node)) out.append(reinterpret_cast<const char*>(&c), 2);
    out += ':';
    switch (NodeType(node)) {
      case JsonType::Real: {
        // The double as a reader sees it: a parsed Real may be read from its text.
        double real = ReadReal(node);
        NumberChars text = NumberText(node);
        double fromText = detail::ReadRealToken(text.view().data(), text.size());
        Check(std::memcmp(&real, &fromText, sizeof real) == 0);
        out.append(reinterpret_cast<const char*>(&real), sizeof real);
        out += text.view();
        break;
      }
      case JsonType::Integer:
      case JsonType::Boolean:
        out.append(reinterpret_cast<const char*>(&node->value), sizeof node->value);
        out += NumberText(node).view();
        break;
      case JsonType::String:
        for (char16_t c : StringValue(node)) out.append(reinterpret_cast<const char*>(&c), 2);
        break;
      default:
        out += std::to_string(ChildCount(node));
        break;
    }
    out += ';';
    for (int32_t k = ChildCount(node); k-- > 0;) pending.push_back(ItemAt(node, k));
  }
  return out;
}

bool HasEmptyKey(const JsonNode* root) {
  std::vector<const JsonNode*> pending{root};
  while (!pending.empty()) {
    const JsonNode* node = pending.back();
    pending.pop_back();
    for (int32_t k = 0, count = ChildCount(node); k < count; ++k) {
      const JsonNode* child = ItemAt(node, k);
      if (NodeType(node) == JsonType::Object && NodeKey(child).empty()) return true;
      pending.push_back(child);
    }
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  JsonHeap* heap = JsonHeap::Module();
  std::size_t before = heap->LiveBlocks();
  int32_t options = data[0] & 3;
  std::u16string text = fuzz::WideInput(data + 1, size - 1);
  std::size_t n = 0;
  while (n < text.size() && text[n] != 0) ++n;

  // The tree under test: the fast path, into an arena or the pools (by the first byte's third bit); its reference:
  // the general scan into the pools.
  detail::ParseMethod method;
  method.memory = (data[0] & 4) ? detail::ParseMethod::Memory::Arena : detail::ParseMethod::Memory::Pools;
  JsonNode* root = NewObjectNode(heap);
  int32_t position = -1;
  int32_t code = detail::ParseJsonWith(root, text, options, &position, method);
  {
    JsonNode* reference = NewObjectNode(heap);
    int32_t referencePosition = -1;
    int32_t referenceCode = detail::ParseJsonWith(reference, text, options, &referencePosition,
                                                  detail::ParseMethod{false, detail::ParseMethod::Memory::Pools});
    Check(code == referenceCode && position == referencePosition && Dump(root) == Dump(reference));
    FreeNode(reference);
  }
  Check(code == kParseOk || (code <= kParseNoInput && code >= kParseUnclosedString));
  if (size - 1 == 0) Check(code == kParseNoInput);
  if (code != kParseOk) {
    Check(ChildCount(root) == 0);
    Check(position >= 0 && static_cast<std::size_t>(position) <= n + 1);
  } else {
    Check(position == 0);
    for (bool pretty : {false, true}) {
      WrittenText first = WriteJson(root, pretty, true, 0);
      Check(!first.failed());
      JsonNode* again = NewObjectNode(heap);
      if (ParseJson(again, first.view(), kDecodeUnicodeEscapes, nullptr) != kParseOk) {
        Check(HasEmptyKey(root));
        FreeNode(again);
        continue;
      }
      WrittenText second = WriteJson(again, pretty, true, 0);
      JsonNode* third = NewObjectNode(heap);
      Check(ParseJson(third, second.view(), kDecodeUnicodeEscapes, nullptr) == kParseOk);
      WrittenText stable = WriteJson(third, pretty, true, 0);
      Check(stable.view() == second.view());
      FreeNode(third);
      FreeNode(again);
    }
    JsonNode* copy = CopyNode(root);
    Check(copy != nullptr && ChildCount(copy) == ChildCount(root));
    FreeNode(copy);
  }
  FreeNode(root);
  Check(heap->LiveBlocks() == before);
  return 0;
}
