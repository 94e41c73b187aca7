/*
 * Joins the prefix, copied into the Log at construction, with a finished line and passes the
 * result to the host, with colours if the Log has its own.
 */
#include "kit/log.h"

#include <new>
#include <string>

namespace xt::kit {

Log::Log(hostapi::HostApi& api, TextIn prefix) noexcept : api_(api), prefix_(prefix.Copy()) {}

Log::Log(hostapi::HostApi& api, TextIn prefix, LogColours colours) noexcept
    : api_(api), prefix_(prefix.Copy()), colours_(colours) {}

void Log::WriteLine(std::string_view gbkLine) const noexcept {
  Text line;
  try {
    std::string joined;
    joined.reserve(prefix_.size() + gbkLine.size());
    joined.append(prefix_.view());
    joined.append(gbkLine);
    line = Text(joined);
  } catch (const std::bad_alloc&) {
    // Running out of memory while joining drops the line before the host is called.
    return;
  }
  if (colours_) {
    api_.OutputLog(line, colours_->text, colours_->background);
  } else {
    api_.OutputLog(line);  // the host's colours: the operation's defaults
  }
}

}  // namespace xt::kit
