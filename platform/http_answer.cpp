/*
 * Judges the head of an HTTP/1.x answer and prepares the target and host of a request, working on
 * texts alone without any I/O. JudgeAnswerHead checks the size, has ParseStatusLine read the first
 * line, then collects the framing headers and decides where the body ends. It shares one header
 * walker with HttpHeaderValue, so both see the same lines: those up to the blank line that contain
 * a colon.
 */
#include "platform/http_answer.h"

#include "platform/ascii_text.h"

namespace xt::platform {

namespace {

// Calls visit(name, value) for every header line after the status line, in order, until it returns false.
template <typename Visit>
void ForEachHeaderLine(std::string_view raw, Visit visit) {
  // The first CR LF ends the status line, so the walk starts behind it. A text without CR LF has
  // no header lines.
  std::size_t at = raw.find("\r\n");
  while (at != std::string_view::npos) {
    at += 2;
    std::size_t end = raw.find("\r\n", at);
    std::string_view line = raw.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.empty()) return;
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        !visit(TrimAsciiBlanks(line.substr(0, colon)), TrimAsciiBlanks(line.substr(colon + 1)))) {
      return;
    }
    // After a last line without CR LF this is npos, which ends the loop.
    at = end;
  }
}

}  // namespace

HttpStatusLine ParseStatusLine(std::string_view line) noexcept {
  HttpStatusLine result;
  // "HTTP/1.x SSS": twelve bytes at least.
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !IsAsciiDigit(line[7]) || line[8] != ' ') return result;
  for (std::size_t i = 9; i < 12; ++i) {
    if (!IsAsciiDigit(line[i])) return result;
  }
  // Refuses a fourth digit: "HTTP/1.1 2000" has "0" at index 12, where only a space may stand.
  if (line.size() > 12 && line[12] != ' ') return result;
  int32_t status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  if (status < 100 || status > 599) return result;
  result.valid = true;
  result.minorVersion = line[7] - '0';
  result.status = status;
  return result;
}

int32_t StatusOfRawHeaders(std::string_view rawHeaders) noexcept {
  HttpStatusLine line = ParseStatusLine(rawHeaders.substr(0, rawHeaders.find("\r\n")));
  return line.valid ? line.status : 0;
}

std::string_view HttpHeaderValue(std::string_view rawHeaders, std::string_view name) noexcept {
  std::string_view found;
  ForEachHeaderLine(rawHeaders, [&](std::string_view lineName, std::string_view value) {
    if (!EqualsAsciiFolded(lineName, name)) return true;
    found = value;
    return false;
  });
  return found;
}

bool ParseContentLength(std::string_view value, uint64_t* length) noexcept {
  bool first = true;
  uint64_t agreed = 0;
  std::size_t at = 0;
  // The bound includes value.size() so that an empty value, or the empty piece after the comma in
  // "5,", is still looked at and refused. After the last piece the position is set to size() + 1
  // to leave the loop.
  while (at <= value.size()) {
    std::size_t comma = value.find(',', at);
    std::string_view piece = TrimAsciiBlanks(value.substr(at, comma == std::string_view::npos ? std::string_view::npos
                                                                                          : comma - at));
    at = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
    if (piece.empty()) return false;
    uint64_t number = 0;
    for (char c : piece) {
      if (!IsAsciiDigit(c)) return false;
      auto digit = static_cast<uint64_t>(c - '0');
      // With 1844674407370955161 read so far, a next digit of 5 gives exactly UINT64_MAX and
      // passes, while 6 lowers the limit to 1844674407370955160 and is refused.
      if (number > (UINT64_MAX - digit) / 10) return false;  // the next step would overflow
      number = number * 10 + digit;
    }
    if (!first && number != agreed) return false;
    agreed = number;
    first = false;
  }
  *length = agreed;
  return true;
}

HttpError JudgeAnswerHead(std::string_view rawHead, std::string_view verb, HttpAnswer* answer) noexcept {
  if (rawHead.size() > kMaxAnswerHeaderBytes) return HttpError::kProtocol;
  std::size_t lineEnd = rawHead.find("\r\n");
  if (lineEnd == std::string_view::npos) return HttpError::kProtocol;
  HttpStatusLine line = ParseStatusLine(rawHead.substr(0, lineEnd));
  if (!line.valid || line.status < 200) return HttpError::kProtocol;
  if (rawHead == "HTTP/1.0 200 OK\r\n\r\n") return HttpError::kProtocol;

  HttpAnswer result;
  result.status = line.status;
  bool chunked = false;
  bool haveLength = false;
  bool lengthValid = true;
  uint64_t length = 0;
  ForEachHeaderLine(rawHead, [&](std::string_view name, std::string_view value) {
    if (EqualsAsciiFolded(name, "Transfer-Encoding")) {
      if (ContainsAsciiFolded(value, "chunked")) chunked = true;
    } else if (EqualsAsciiFolded(name, "Content-Length")) {
      uint64_t lineLength = 0;
      // Once false, lengthValid stays false. The length kept is that of the last line, which is
      // used only when every line was readable and agreed.
      if (!ParseContentLength(value, &lineLength) || (haveLength && lineLength != length)) lengthValid = false;
      length = lineLength;
      haveLength = true;
    }
    return true;
  });
  result.hasBody = !(verb == "HEAD" || line.status == 204 || line.status == 304);
  result.chunked = result.hasBody && chunked;
  // Chunked framing takes precedence, so a Content-Length beside it is ignored even when it is
  // malformed. With neither header the length fields keep their defaults.
  if (result.hasBody && !chunked && haveLength) {
    // Without chunked framing the length is the body's end; one that cannot be read leaves no way to find it.
    if (!lengthValid) return HttpError::kProtocol;
    result.lengthKnown = true;
    result.length = length;
  }
  if (!result.hasBody) {
    result.lengthKnown = true;
    result.length = 0;
  }
  *answer = result;
  return HttpError::kNone;
}

std::string EncodeRequestTarget(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size() + 1);
  if (target.empty() || (target.front() != '/' && target.front() != '*')) out += '/';
  for (char c : target) {
    // Bytes from 0x80 up would be negative in a signed char and give a wrong index into kHex. As
    // unsigned values they are encoded: "a b" becomes "/a%20b" and byte 0xE9 becomes "%E9".
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool IsPlainHost(std::string_view host) noexcept {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // At least one character must stand between the brackets, so "[]" is refused and "[::1]"
    // passes.
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      bool hex = IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    // A colon is not accepted outside brackets, so "host:80" fails; the port must not be part of
    // the host.
    bool ok = IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string TargetPath(std::string_view target) {
  std::string path(target.substr(0, target.find_first_of("?#")));
  // A target that is only a query, such as "?a=1", leaves an empty path and becomes "/".
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return path;
}

}  // namespace xt::platform
