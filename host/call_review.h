// What one host call tells of the plugin that made it: a call of a function it did not ask permission for, a mistake
// the stand-in noticed (a null Text, malformed Bytes, a variable at address 0, a wrong PluginKey), a Text argument
// that looks like UTF-8 where code page 936 is due. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/finding.h"
#include "host/plugin_info.h"
#include "host/stand_in_host.h"

namespace xt::host {

// The warning for a call of a function that needs permission and that the plugin's permission list does not name;
// nothing for any other call. A call made during 初始化 is judged by the list of the reply 初始化 then returns.
std::optional<std::string> UnaskedCall(const RecordedCall& call, const PluginInfo& info);

// Every finding of the call, without a where (the caller knows where the call was made): the unasked call (a
// warning), a function asked for with "state" "0" (a note), each of the stand-in's faults (errors) and each Text
// argument that looks like UTF-8 (a warning, which shows the text unless the argument is secret).
std::vector<Finding> ReviewCall(const RecordedCall& call, const PluginInfo& info);

}  // namespace xt::host
