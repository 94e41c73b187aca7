// How a host run tells a refusal (a plugin it cannot load or run, a check that cannot go on): a line of its output,
// in text or JSON form, and "xingtang-host: MESSAGE" on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace xt::host {

// The output's line for the refusal: `label` and the message, or an error object in JSON form; empty when the
// output is standard output in text form, where the line would only repeat what standard error shows.
std::string RefusalLine(bool jsonLines, bool outputIsStandardOutput, std::string_view label, const std::string& message);

// Writes "xingtang-host: MESSAGE" to `err` and flushes it.
void TellRefusal(std::FILE* err, const std::string& message);

}  // namespace xt::host
