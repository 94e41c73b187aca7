/*
 * Builds the header text of a request from the caller's lines, the defaults and the cookie jar,
 * and picks the session's user agent. The text is lines separated by CR LF; the filters split it,
 * test the trimmed name before the first colon and join the lines they keep. RequestHeaderText
 * removes empty User-Agent lines while UserAgentOf answers such a line with the default agent, so
 * the two must agree on what counts as empty.
 */
#include "http/detail/request_headers.h"

#include "http/detail/text_search.h"
#include "http/text_routines.h"
#include "http/web_request.h"
#include "platform/ascii_text.h"

namespace xt::http::detail {

namespace {

constexpr int32_t kPost = 1;

// The lines without the User-Agent lines whose value is empty.
std::string WithoutEmptyUserAgent(std::string_view lines) {
  std::string out;
  for (std::string_view line : Split(lines, "\r\n")) {
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && platform::EqualsAsciiFolded(TrimView(line.substr(0, colon)), "User-Agent") &&
        TrimView(line.substr(colon + 1)).empty()) {
      continue;
    }
    if (!out.empty()) out += "\r\n";
    out.append(line);
  }
  return out;
}

}  // namespace

std::string RequestHeaderText(std::string_view extraHeaders, bool normaliseNames, bool completeHeaders,
                              int32_t method, std::string_view url, const Text* jar) {
  std::string headers(extraHeaders);
  if (normaliseNames) headers = std::string(NormaliseHeaderNames(headers).view());
  if (ContainsFolded(headers, "User-Agent:")) headers = WithoutEmptyUserAgent(headers);
  if (completeHeaders) {
    // Starting from the Accept line keeps the text from beginning with CR LF. The colon in the
    // searched word matters: "Accept-Language:" alone does not count as "Accept:".
    if (headers.empty()) headers = "Accept: */*";
    if (!ContainsFolded(headers, "Accept:")) headers += "\r\nAccept: */*";
    if (!ContainsFolded(headers, "Referer:")) headers += "\r\nReferer: " + std::string(url);
    if (!ContainsFolded(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (method == kPost && !ContainsFolded(headers, "Content-Type:")) {
      headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
  }
  if (jar != nullptr && !jar->empty()) {
    std::string_view pairs = jar->view();
    // A jar that already contains "Cookie:" is appended as finished header text; "a=1; b=2" gets
    // the name put in front.
    headers += pairs.find("Cookie:") != std::string_view::npos ? "\r\n" + std::string(pairs)
                                                               : "\r\nCookie: " + std::string(pairs);
  }
  return headers;
}

std::string UserAgentOf(std::string_view headers) {
  if (!ContainsFolded(headers, "User-Agent:")) return std::string(kDefaultUserAgent);
  for (std::string_view line : Split(headers, "\r\n")) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !platform::EqualsAsciiFolded(TrimView(line.substr(0, colon)), "User-Agent")) continue;
    std::string_view agent = TrimView(line.substr(colon + 1));
    // The first User-Agent line decides: if its value is empty, later ones are not looked at.
    return agent.empty() ? std::string(kDefaultUserAgent) : std::string(agent);
  }
  return std::string(kDefaultUserAgent);
}

// The whole name is compared, so "cookie : a=1" goes while a "Cookie2: x" line stays.
std::string WithoutCookieLines(std::string_view lines) {
  std::string out;
  for (std::string_view line : Split(lines, "\r\n")) {
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && platform::EqualsAsciiFolded(TrimView(line.substr(0, colon)), "Cookie")) continue;
    if (!out.empty()) out += "\r\n";
    out.append(line);
  }
  return out;
}

}  // namespace xt::http::detail
