// Sorting an Object's members or an Array's items.
#include <utility>

#include "json/container_storage.h"
#include "json/node_internals.h"
#include "platform/wide_text.h"

namespace xt::json {

using detail::RebuildIndex;
using detail::TableOf;
namespace {
template <class Item, class Compare>
void QuickSort(Item* item, int32_t low, int32_t high, const Compare& compare) noexcept {
  // The partition takes the median of three at low, then moves the hole from both ends, so the order in which equal
  // items end is fixed by the input. Only the smaller part is sorted by recursion; the loop goes on with the larger
  // one, so the depth stays below log2(count) even when every item compares equal.
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (compare(item[low], item[high]) > 0) std::swap(item[low], item[high]);
    if (compare(item[mid], item[high]) > 0) std::swap(item[mid], item[high]);
    if (compare(item[mid], item[low]) > 0) std::swap(item[mid], item[low]);
    Item pivot = item[low];
    int32_t i = low;
    int32_t j = high;
    while (i < j) {
      while (i < j && compare(item[j], pivot) >= 0) --j;
      if (i < j) item[i++] = item[j];
      while (i < j && compare(item[i], pivot) <= 0) ++i;
      if (i < j) item[j--] = item[i];
    }
    item[i] = pivot;
    if (i - low < high - i) {
      QuickSort(item, low, i - 1, compare);
      low = i + 1;
    } else {
      QuickSort(item, i + 1, high, compare);
      high = i - 1;
    }
  }
}

const char16_t* KeyChars(const JsonString* key) noexcept { return key ? key->chars() : u""; }
}  // namespace

void SortNodeList(JsonNode** items, int32_t count, CompareRoutine compare, int32_t userValue) noexcept {
  if (items == nullptr || compare == nullptr || count < 2) return;
  QuickSort(items, 0, count - 1,
            [&](const JsonNode* a, const JsonNode* b) { return compare(a, b, userValue); });
}

void SortChildren(JsonNode* node, CompareRoutine compare, int32_t userValue) noexcept {
  if (node == nullptr || compare == nullptr) return;
  if (TypeOf(*node) == JsonType::Array && node->value.items) {
    SortNodeList(node->value.items->items(), node->value.items->count, compare, userValue);
  } else if (TypeOf(*node) == JsonType::Object && node->value.members) {
    MemberTable* table = node->value.members;
    if (table->count < 2) return;
    QuickSort(table->entries(), 0, table->count - 1,
              [&](const MemberEntry& a, const MemberEntry& b) { return compare(a.node, b.node, userValue); });
    RebuildIndex(table);
  }
}

bool SortMembersByKey(JsonNode* node, bool descending, bool ignoreCase) noexcept {
  MemberTable* table = TableOf(node);
  if (table == nullptr) return false;
  if (table->count < 2) return true;
  auto order = [&](const MemberEntry& a, const MemberEntry& b) -> int32_t {
    const char16_t* first = KeyChars(descending ? b.key : a.key);
    const char16_t* second = KeyChars(descending ? a.key : b.key);
    return ignoreCase ? platform::LstrcmpiW(first, second) : platform::LstrcmpW(first, second);
  };
  QuickSort(table->entries(), 0, table->count - 1, order);
  RebuildIndex(table);
  return true;
}

}  // namespace xt::json
