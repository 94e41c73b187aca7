/*
 * Formats a refusal for the run's output and writes one to a stream; the two functions share no
 * state.
 */
#include "host/refusal_line.h"

#include <nlohmann/json.hpp>

namespace xt::host {

std::string RefusalLine(bool jsonLines, bool outputIsStandardOutput, std::string_view label,
                        const std::string& message) {
  if (jsonLines) {
    // By default dump throws on malformed UTF-8; with replace, such a message still yields its
    // line.
    return nlohmann::ordered_json({{"type", "error"}, {"message", message}})
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  if (outputIsStandardOutput) return {};
  return std::string(label) + message;
}

void TellRefusal(std::FILE* err, const std::string& message) {
  std::fprintf(err, "xingtang-host: %s\n", message.c_str());
  std::fflush(err);
}

}  // namespace xt::host
