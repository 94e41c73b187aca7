// Recorded calls and the wire table as people read them: one line of the call log, one JSON line, the docs table.
//
// Everything printed is UTF-8: code page 936 texts are converted, control characters escaped. The PluginKey is
// always shown as "***"; arguments, results and stored values flagged secret (passwords, keys, cookies, codes) as
// "<secret, n bytes>". The raw values stay in the RecordedCall. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "host/stand_in_host.h"
#include "host/wire_table.h"

namespace xt::host {

// A short name of what the bytes are ("PNG image", "silk voice", ...) judged by their first bytes, or "".
std::string_view SniffMediaType(std::string_view bytes) noexcept;

// The file extension for the sniffed type (".png", ".silk", ...), ".bin" when unknown.
std::string_view MediaExtension(std::string_view bytes) noexcept;

// A code page 936 text as a quoted, escaped UTF-8 literal: "星糖\n".
std::string QuoteText(std::string_view cp936);

// One call as one line, without a line break:
//   发送群消息(key=***, account=10001, group=20002, message="星糖", flag=false) -> ""
// followed, when there are any, by "; stored ..." and "; note: ...".
std::string DescribeCall(const RecordedCall& call);

// One call as a JSON object in one line (no line break); docs/xingtang-host.md gives the members.
std::string CallAsJsonLine(const RecordedCall& call);

// The argument list of a row as the documentation writes it: "account int64; group int64; message Text; flag bool
// opt.", "none" for no arguments.
std::string DescribeArguments(const HostFunction& function);

// The functions a plugin calls without asking permission, as the list in docs/xingtang-host.md: `a`, `b`, ...
std::string UnaskedFunctionsMarkdown();

// The whole wire table as a Markdown table (the one in docs/xingtang-host.md), and as plain text lines.
std::string WireTableMarkdown();
std::string WireTableText();

}  // namespace xt::host
