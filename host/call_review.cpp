/*
 * Judges one recorded host call against the plugin's information reply and the table of host
 * functions. ReviewCall puts the permission finding first, then the faults the call already
 * carries, then its Text arguments that look like UTF-8. No state is kept between calls.
 */
#include "host/call_review.h"

#include "host/mistaken_utf8.h"
#include "host/wire_table.h"

namespace xt::host {

namespace {

// The function number may lie past the end of the table, so the range test has to come first; such
// a call counts as needing no permission.
bool NeedsPermission(const RecordedCall& call) {
  return call.function < kHostFunctionCount && kHostFunctions[call.function].permission == Permission::Asked;
}

std::string ArgumentName(const RecordedArgument& arg) {
  return arg.shape.role ? "the " + std::string(arg.shape.role) : "argument " + std::to_string(arg.position);
}

}  // namespace

std::optional<std::string> UnaskedCall(const RecordedCall& call, const PluginInfo& info) {
  if (!NeedsPermission(call) || Requests(info, call.apiName)) return std::nullopt;
  return "calls " + call.apiName + " without asking permission for it (its information reply has no \"data.needapilist." +
         call.apiName + "\")";
}

std::vector<Finding> ReviewCall(const RecordedCall& call, const PluginInfo& info) {
  std::vector<Finding> findings;
  // At most one permission finding is made: the note is reached only when the function is on the
  // plugin's list.
  if (std::optional<std::string> unasked = UnaskedCall(call, info)) {
    findings.push_back({Severity::Warning, *unasked, {}});
  } else if (NeedsPermission(call) && !Grants(info, call.apiName)) {
    findings.push_back({Severity::Note, "calls " + call.apiName + ", which it asked for with \"state\" \"0\"", {}});
  }
  for (const std::string& fault : call.faults) findings.push_back({Severity::Error, "calls " + call.apiName + ": " + fault, {}});
  for (const RecordedArgument& arg : call.arguments) {
    if (arg.shape.kind != ArgKind::Text || arg.null || !LooksLikeUtf8(arg.bytes)) continue;
    bool secret = (arg.shape.flags & kSecret) != 0;
    findings.push_back({Severity::Warning,
                        "passes " + call.apiName + " " + ArgumentName(arg) + " " +
                            (secret ? std::string("in UTF-8") : DescribeMistakenUtf8(arg.bytes)) +
                            ": host calls take code page 936",
                        {}});
  }
  return findings;
}

}  // namespace xt::host
