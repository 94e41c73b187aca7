// Framework and plugin utility operations. Work of their own: "输出日志" and "重载自身" have defaults (in their rows),
// "api是否有权限" turns a catalogue index into the API name it passes, and "创建青柚文本代码解析类对象" turns the
// host's answer into a TextCodeParser.
#include <optional>

#include "hostapi/api_catalogue.h"
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

namespace {

using detail::Plain;

// An index without a catalogue entry (or no catalogue at all) makes no call and answers false; a Null entry passes
// the empty name.
struct CatalogueName {
  static std::optional<std::tuple<Text>> MakeWire(HostApi& api, int32_t catalogueIndex) noexcept {
    ApiCatalogue* catalogue = detail::HostApiAccess::Catalogue(api);
    if (catalogue == nullptr) return std::nullopt;
    bool exists = false;
    Text name = catalogue->NameAt(catalogueIndex, &exists);
    if (!exists) return std::nullopt;
    return std::tuple<Text>(std::move(name));
  }
};

// The host answers with the address of a variable of its own that refers to its object (0: none). An address
// within a host function's bounds is one, a large-address-aware host's above 0x80000000 included; any other answer
// (1, 4096, -1) gives the plugin's own object. The copy is made by the object's own copy operation without writing
// the host's variable.
struct ParserObject {
  using HostResult = uintptr_t;
  static TextCodeParser Convert(bool called, uintptr_t variableAddress) noexcept {
    return TextCodeParser::CopyFromHostVariable(called ? variableAddress : 0);
  }
};

}  // namespace

#undef XT_UNIT_Framework
#define XT_UNIT_Framework(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
