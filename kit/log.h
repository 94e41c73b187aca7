// Log: lines in the host's log, through the host API "输出日志", formatted as kit/format.h formats.
//
//   xt::kit::Log log(api, u"骰子：");                   // every line starts with the prefix
//   log.Write(u"已启用，数据目录 {}", directory);          // "骰子：已启用，数据目录 D:\..."
//
// A line goes to the host as one call of "输出日志" with the prefix and the formatted text, in code page 936. The
// colours are the host's defaults unless the Log is given its own (LogColours, 0xRRGGBB each). A plugin asks for the
// permission of "输出日志" in its information reply, as for every host API it calls.
//
// Nothing is reported: a line the host cannot take, or that cannot be formatted for lack of memory, is lost. Never
// log a secret (the PluginKey, a password, a cookie): the host shows its log to the user.
//
// Threads: Write may run on any thread, concurrently with itself (the HostApi is thread-safe); the Log is not changed
// after its construction. The HostApi must outlive the Log.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "hostapi/host_api.h"
#include "kit/format.h"
#include "kit/text.h"
#include "platform/text.h"

namespace xt::kit {

// A text colour on a background colour, 0xRRGGBB each, as "输出日志" takes them.
struct LogColours {
  int32_t text;
  int32_t background;
};

class Log {
 public:
  // `prefix` (UTF-16 or code page 936, kit/text.h) starts every line; empty: none.
  explicit Log(hostapi::HostApi& api, TextIn prefix = {}) noexcept;
  Log(hostapi::HostApi& api, TextIn prefix, LogColours colours) noexcept;

  // Formats the line (kit/format.h; the pattern is checked when the program is compiled) and writes it.
  template <detail::Formattable... Args>
  void Write(FormatPattern<std::type_identity_t<Args>...> pattern, const Args&... arguments) const noexcept {
    WriteLine(Format(pattern, arguments...).view());
  }

  // Writes the prefix and a code page 936 line as they are.
  void WriteLine(std::string_view gbkLine) const noexcept;

  // The prefix, in code page 936.
  std::string_view prefix() const noexcept { return prefix_.view(); }

 private:
  hostapi::HostApi& api_;
  Text prefix_;
  std::optional<LogColours> colours_;
};

}  // namespace xt::kit
