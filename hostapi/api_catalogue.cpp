// ApiCatalogue: the document built from the operation table's catalogue indices.
#include "hostapi/api_catalogue.h"

#include "hostapi/detail/system_text.h"

namespace xt::hostapi {

std::u16string_view ApiCatalogue::NameTable(int32_t index) noexcept {
  if (index < 0 || index >= kEntryCount) return {};
  return detail::kCatalogueNames[static_cast<std::size_t>(index)];
}

Text ApiCatalogue::PathOf(int32_t index) noexcept {
  Text number = detail::Decimal(index);
  char path[32] = "API[";
  std::size_t length = 4;
  for (char c : number.view()) path[length++] = c;
  path[length++] = ']';
  return Text(std::string_view(path, length));
}

void ApiCatalogue::Build() noexcept {
  // Loading with no text gives an empty Object root and makes the document's lock ready. Writing an index beyond the
  // Array's end fills the gap with Null items, which is how the indices without an API become Null.
  document_.Load();
  for (int32_t index = 0; index < kEntryCount; ++index) {
    std::u16string_view name = detail::kCatalogueNames[static_cast<std::size_t>(index)];
    if (!name.empty()) document_.SetTextAt(PathOf(index).view(), detail::Gbk(name).view());
  }
}

bool ApiCatalogue::Exists(int32_t index) noexcept { return document_.ExistsAt(PathOf(index).view()); }

Text ApiCatalogue::NameAt(int32_t index, bool* exists) noexcept {
  Text path = PathOf(index);
  bool found = document_.ExistsAt(path.view());
  if (exists != nullptr) *exists = found;
  return found ? document_.GetTextAt(path.view()) : Text();
}

}  // namespace xt::hostapi
