// What the host finds wrong with a plugin: one finding is a severity, what is wrong and where it showed.
//
//   Error    the plugin breaks the contract: a host refuses it, or it does what no host survives
//   Warning  the contract allows it, but it is almost certainly a fault (a call it did not ask permission for, a
//            text in UTF-8 where code page 936 is due)
//   Note     worth knowing, never a fault (a member the host does not read)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xt::host {

enum class Severity : uint8_t { Error, Warning, Note };

struct Finding {
  Severity severity = Severity::Error;
  std::string what;   // UTF-8, one line: `member "appv" is missing`
  std::string where;  // UTF-8, one line: "the information reply", "the group message callback (null fields)"
};

// "error", "warning", "note".
constexpr std::string_view SeverityName(Severity severity) noexcept {
  return severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "note";
}

}  // namespace xt::host
