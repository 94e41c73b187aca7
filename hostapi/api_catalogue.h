// ApiCatalogue: the host's APIs numbered by catalogue index, for permission requests by index.
//
// A JsonDocument whose root is an Object with one member "API", an Array of kEntryCount items: item n is a String
// holding the API name with catalogue index n (code page 936), or Null for the indices without an API. The names
// and indices are those of the operation table (hostapi/operation_table.inc). The plugin builds it once at module
// start, after the JSON heap exists, and only reads it afterwards. Readers address entry n with the path "API[n]".
//
// Thread-safe once built: every read takes the document's own lock. Build is not meant to race with readers.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostapi/detail/catalogue_table.h"
#include "json/json_document.h"
#include "platform/text.h"

namespace xt::hostapi {

// The APIs whose permission the host treats as sensitive (the rows marked Sensitive, and two words that name no
// API), joined by "|". A requested API whose name occurs in this text (as a substring) asks for "safe" "0".
inline constexpr std::u16string_view kSensitiveApiList(detail::kSensitiveListText.data(),
                                                      detail::kSensitiveListText.size());

class ApiCatalogue {
 public:
  // Number of entries, indices 0 to kEntryCount - 1 (226: the highest index of the table, 225, and one).
  static constexpr int32_t kEntryCount = detail::kCatalogueEntryCount;

  // An empty, unbuilt catalogue: no entry exists until Build.
  ApiCatalogue() noexcept = default;
  ApiCatalogue(const ApiCatalogue&) = delete;
  ApiCatalogue& operator=(const ApiCatalogue&) = delete;

  // Loads the document with no text (an empty Object) and writes every named entry in ascending index order; the
  // gaps become Null items. Building again rebuilds the same content.
  void Build() noexcept;

  // True when entry `index` exists (0 to kEntryCount - 1 once built, the Null ones included); false for any other.
  bool Exists(int32_t index) noexcept;
  // The API name of entry `index` (code page 936); the empty Text for a Null entry or an index without an entry.
  // *exists, when given, receives Exists(index).
  Text NameAt(int32_t index, bool* exists = nullptr) noexcept;

  // The path of entry `index`: "API[" index "]".
  static Text PathOf(int32_t index) noexcept;
  // The catalogue's names as the operation table gives them, UTF-16, by index; an empty view for the Null entries
  // and for any index outside the catalogue.
  static std::u16string_view NameTable(int32_t index) noexcept;

  // The document itself, for readers that use the JSON operations directly.
  json::JsonDocument& Document() noexcept { return document_; }

 private:
  json::JsonDocument document_;
};

}  // namespace xt::hostapi
