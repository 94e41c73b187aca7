// The catalogue and the sensitive list as compile-time data, expanded from the operation table
// (hostapi/operation_table.inc): every row with a catalogue index, the catalogue-only entries, and the APIs and words
// of the sensitive list. Internal; hostapi/api_catalogue.h publishes what callers use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xt::hostapi::detail {

// The index of an operation the catalogue does not number.
inline constexpr int32_t Unlisted = -1;

#define XT_PERMISSION_IS_Sensitive true
#define XT_PERMISSION_IS_Ordinary false

struct CatalogueRow {
  int32_t index;
  std::u16string_view apiName;
  bool sensitive;
};

inline constexpr CatalogueRow kCatalogueRows[] = {
#define XT_HOST_OPERATION(family, Name, apiName, index, permission, ...) {index, apiName, XT_PERMISSION_IS_##permission},
#define XT_CATALOGUE_ENTRY(index, apiName) {index, apiName, false},
#include "hostapi/operation_table.inc"
#undef XT_CATALOGUE_ENTRY
#undef XT_HOST_OPERATION
};

// One past the highest index: the catalogue's entry count.
constexpr int32_t CatalogueEntryCount() {
  int32_t count = 0;
  for (const CatalogueRow& row : kCatalogueRows) count = row.index >= count ? row.index + 1 : count;
  return count;
}
inline constexpr int32_t kCatalogueEntryCount = CatalogueEntryCount();

// Index -> API name; an empty view for the indices no row names.
inline constexpr auto kCatalogueNames = [] {
  std::array<std::u16string_view, kCatalogueEntryCount> names{};
  for (const CatalogueRow& row : kCatalogueRows) {
    if (row.index != Unlisted) names[static_cast<std::size_t>(row.index)] = row.apiName;
  }
  return names;
}();

constexpr bool EveryIndexNamedOnce() {
  for (std::size_t a = 0; a < std::size(kCatalogueRows); ++a) {
    const CatalogueRow& row = kCatalogueRows[a];
    if (row.index == Unlisted) continue;
    if (row.index < 0 || row.apiName.empty()) return false;
    for (std::size_t b = a + 1; b < std::size(kCatalogueRows); ++b) {
      if (kCatalogueRows[b].index == row.index) return false;
    }
  }
  return true;
}
static_assert(EveryIndexNamedOnce(), "every catalogue index belongs to one API name");

// The sensitive list: the APIs marked Sensitive, in table order, then the words that name no API, joined by "|".
inline constexpr std::u16string_view kSensitiveWords[] = {
#define XT_SENSITIVE_NAME_Sensitive(apiName) apiName,
#define XT_SENSITIVE_NAME_Ordinary(apiName)
#define XT_HOST_OPERATION(family, Name, apiName, index, permission, ...) XT_SENSITIVE_NAME_##permission(apiName)
#define XT_SENSITIVE_WORD(text) text,
#include "hostapi/operation_table.inc"
#undef XT_SENSITIVE_WORD
#undef XT_HOST_OPERATION
#undef XT_SENSITIVE_NAME_Ordinary
#undef XT_SENSITIVE_NAME_Sensitive
};

constexpr std::size_t SensitiveListLength() {
  std::size_t length = 0;
  for (std::u16string_view word : kSensitiveWords) length += word.size() + 1;
  return length - 1;
}

inline constexpr auto kSensitiveListText = [] {
  std::array<char16_t, SensitiveListLength()> text{};
  std::size_t at = 0;
  for (std::u16string_view word : kSensitiveWords) {
    if (at != 0) text[at++] = u'|';
    for (char16_t c : word) text[at++] = c;
  }
  return text;
}();

#undef XT_PERMISSION_IS_Sensitive
#undef XT_PERMISSION_IS_Ordinary

}  // namespace xt::hostapi::detail
