// Fuzz target for the path splitter and the lookups: segments are well formed, the one-pass lookup finds the node
// that following the splitter's segments finds, the finding and creating lookups agree, the caller's text is never
// changed, and nothing leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_path.h"

using namespace xt::json;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

const char16_t kTree[] =
    u"{\"a\":{\"b\":[1,{\"c\":\"x\"},[2,3]]},\"x.y\":{\"[0]\":true},\"list\":[],\"n\":5,\"\\u4e2d\":{\"k\":null}}";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JsonHeap* heap = JsonHeap::Module();
  std::size_t before = heap->LiveBlocks();
  std::u16string path = fuzz::WideInput(data, size);
  const std::u16string original = path;

  bool appends = false;
  bool huge = false;
  int64_t padding = 0;
  int segments = 0;
  {
    PathSplitter splitter(path, heap);
    Check(splitter.ok());
    PathSegment segment;
    while (splitter.Next(&segment)) {
      ++segments;
      Check(segment.kind == PathSegment::kKey || segment.kind == PathSegment::kIndex);
      if (segment.kind == PathSegment::kKey) Check(!segment.key.empty());
      if (segment.kind == PathSegment::kIndex && segment.index < 0) appends = true;
      if (segment.kind == PathSegment::kIndex && segment.index > 0) padding += segment.index;
    }
  }

  // The tree is parsed into an arena, so that the creating lookup below edits a parsed tree, which must then be
  // freed node by node.
  JsonNode* root = NewObjectNode(heap);
  Check(detail::ParseJsonWith(root, std::u16string_view(kTree, sizeof kTree / 2), kDecodeUnicodeEscapes, nullptr,
                              detail::ParseMethod{true, detail::ParseMethod::Memory::Arena}) == kParseOk);
  JsonNode* found = FindNode(root, path);
  {
    // The same path followed segment by segment, as the splitter yields them.
    PathSplitter splitter(path, heap);
    JsonNode* walked = root;
    PathSegment segment;
    while (walked != nullptr && splitter.Next(&segment)) {
      walked = segment.kind == PathSegment::kKey ? GetMember(walked, segment.key)
               : segment.index < 0              ? nullptr
                                                : ItemAt(walked, segment.index);
    }
    Check(walked == found);
  }
  bool exists = PathExists(root, path);
  Check(exists == (segments > 0 && found != nullptr));
  if (segments == 0) Check(found == root);

  // Creating: paths whose padding would take real memory or time are left to the unit tests.
  huge = padding > 20000;
  if (!huge) {
    // (An index step on an Object finds a member by position but, when creating, turns the Object into an Array,
    // so the two lookups agree only after the creating one.)
    JsonNode* made = FindOrCreateNode(root, path);
    Check(made != nullptr);
    if (!appends) Check(FindNode(root, path) == made);
  }
  Check(path == original);
  FreeNode(root);
  Check(heap->LiveBlocks() == before);
  return 0;
}
