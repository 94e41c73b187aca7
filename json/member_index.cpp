// The member index of large Objects, and the member lookup by key.
#include <cstring>

#include "json/container_storage.h"
#include "json/node_internals.h"

namespace xt::json {

using detail::IndexHash;
using detail::KeyMatches;
using detail::SlotOf;
using detail::TableOf;

namespace detail {


void IndexEntry(MemberTable* table, int32_t entry) noexcept {
  IndexEntryHashed(table, entry, IndexHash(KeyView(table->entries()[entry].key)));
}

void IndexEntryHashed(MemberTable* table, int32_t entry, uint32_t hash) noexcept {
  IndexSlot* index = table->index();
  uint32_t mask = (uint32_t{1} << table->indexBits) - 1;
  uint32_t slot = SlotOf(hash, table->indexBits);
  while (index[slot].entry != 0) slot = (slot + 1) & mask;
  index[slot] = IndexSlot{hash, static_cast<uint32_t>(entry) + 1};
}

void RebuildIndex(MemberTable* table) noexcept {
  if (table->indexBits == 0) return;
  std::memset(static_cast<void*>(table->index()), 0, IndexSlots(table->indexBits) * sizeof(IndexSlot));
  for (int32_t k = 0; k < table->count; ++k) IndexEntry(table, k);
}

int32_t FindEntryHashed(const MemberTable* table, std::u16string_view key, uint32_t hash) noexcept {
  const MemberEntry* entries = table->entries();
  if (table->indexBits != 0) {
    const IndexSlot* index = table->index();
    uint32_t mask = (uint32_t{1} << table->indexBits) - 1;
    for (uint32_t slot = SlotOf(hash, table->indexBits);; slot = (slot + 1) & mask) {
      IndexSlot at = index[slot];
      if (at.entry == 0) return -1;
      // The slot's hash spares loading the entries whose keys cannot match.
      if (at.hash == hash && KeyMatches(entries[at.entry - 1].key, key)) return static_cast<int32_t>(at.entry - 1);
    }
  }
  for (int32_t k = 0, n = table->count; k < n; ++k) {
    if (KeyMatches(entries[k].key, key)) return k;
  }
  return -1;
}

int32_t FindEntry(const MemberTable* table, std::u16string_view key) noexcept {
  return FindEntryHashed(table, key, table->indexBits != 0 ? IndexHash(key) : 0);
}

}  // namespace detail

int32_t KeyHash(std::u16string_view key) noexcept {
  // Unit k contributes low × 31^(2k) + high × 31^(2k+1) = (low + 31 × high) × 961^k: two interleaved Horner chains
  // (the even and the odd units, in powers of 961²), so that the multiplications of one unit do not wait for those of
  // the one before.
  const char16_t* units = key.data();
  std::size_t n = key.size();
  auto weight = [](char16_t c) { return (static_cast<uint32_t>(c) & 0xFFu) + (static_cast<uint32_t>(c) >> 8) * 31u; };
  constexpr uint32_t kSquare = 961u * 961u;
  uint32_t even = (n & 1) != 0 ? weight(units[n - 1]) : 0;
  uint32_t odd = 0;
  for (std::size_t j = n / 2; j-- > 0;) {
    even = even * kSquare + weight(units[2 * j]);
    odd = odd * kSquare + weight(units[2 * j + 1]);
  }
  return static_cast<int32_t>(even + 961u * odd);
}

JsonNode* GetMemberHashed(const JsonNode* node, std::u16string_view key, uint32_t hash) noexcept {
  return detail::FindMemberHashed(node, key, hash);
}

JsonNode* GetMember(const JsonNode* node, std::u16string_view key) noexcept {
  const MemberTable* table = TableOf(node);
  if (table == nullptr) return nullptr;
  if (table->indexBits != 0) return GetMemberHashed(node, key, IndexHash(key));
  int32_t index = detail::FindEntryHashed(table, key, 0);
  return index < 0 ? nullptr : table->entries()[index].node;
}

}  // namespace xt::json
