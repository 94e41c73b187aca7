/*
 * Scripts a local Python HTTP server and reads back the requests it received, with files in an
 * exchange folder as the channel. Route writes a JSON script and returns the path that selects it;
 * after a test has requested that path, Requests takes the route id out of it and parses the
 * numbered log files of that id. RecordedRequest::Parse splits each raw request into request line,
 * headers and body. The log is read anew on each call, so a result shows only what had been
 * written by then.
 */
#include "tests/support/local_http_server.h"

#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/http_transport.h"

namespace xt::test {

namespace {

using platform::EqualsAsciiFolded;

// Route encodes its text fields this way, so quotes, line breaks and arbitrary bytes need no JSON
// escaping.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // Padding fills the last group to four characters: "M" becomes "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Leaves *out untouched on failure; the log loops below use the false result as their end.
bool ReadText(const std::string& path, std::string* out) {
  Bytes bytes;
  if (!platform::ReadWholeFile(path, &bytes)) return false;
  out->assign(bytes.view());
  return true;
}

}  // namespace

RecordedRequest RecordedRequest::Parse(std::string_view raw) {
  RecordedRequest request;
  std::size_t headEnd = raw.find("\r\n\r\n");
  // Without a blank line headEnd is npos, so the whole input counts as head and the body stays
  // empty.
  std::string_view head = raw.substr(0, headEnd);
  request.body = headEnd == std::string_view::npos ? std::string() : std::string(raw.substr(headEnd + 4));
  std::size_t lineEnd = head.find("\r\n");
  request.requestLine = std::string(head.substr(0, lineEnd));
  std::size_t space = request.requestLine.find(' ');
  // A request line without a space becomes the method as a whole, and the target stays empty.
  request.method = request.requestLine.substr(0, space);
  if (space != std::string::npos) {
    std::size_t second = request.requestLine.find(' ', space + 1);
    // For "GET /r/a1?x=2 HTTP/1.1" the spaces are at 3 and 13, so the target is the 13 - 3 - 1 = 9
    // characters from index 4. Without a second space it runs to the end of the line.
    request.target = request.requestLine.substr(space + 1, second == std::string::npos ? std::string::npos
                                                                                       : second - space - 1);
  }
  if (lineEnd == std::string_view::npos) return request;
  request.headerLines = std::string(head.substr(lineEnd + 2));
  // A view into headerLines, which therefore must not change while the loop runs.
  std::string_view rest = request.headerLines;
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    std::size_t colon = line.find(':');
    HttpHeader header;
    // A line without a colon is kept as a header whose name is the whole line and whose value is
    // empty, so malformed input stays visible to the test.
    header.name = std::string(line.substr(0, colon));
    if (colon != std::string_view::npos) {
      // Only leading spaces and tabs are dropped; trailing ones remain in the value.
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      header.value = std::string(value);
    }
    request.headers.push_back(std::move(header));
  }
  return request;
}

namespace {

// Accepts a bare path or a full URL, since "/r/" may stand anywhere: "/r/a7?x=1" and "/r/a7/next"
// both give "a7". A path without "/r/" gives an empty id.
std::string RouteId(std::string_view path) {
  std::size_t at = path.find("/r/");
  if (at == std::string_view::npos) return {};
  std::string_view id = path.substr(at + 3);
  return std::string(id.substr(0, id.find_first_of("/?#")));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// RecordedRequest
// ---------------------------------------------------------------------------------------------------------------------
std::string RecordedRequest::Header(std::string_view name) const {
  // The first of several headers with the same name wins. An absent header and one with an empty
  // value both return an empty string; HasHeader tells them apart.
  for (const HttpHeader& header : headers) {
    if (EqualsAsciiFolded(header.name, name)) return header.value;
  }
  return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  for (const HttpHeader& header : headers) {
    if (EqualsAsciiFolded(header.name, name)) return true;
  }
  return false;
}

// Names keep their received spelling, order and repeats, so tests can check exactly what a client
// sent.
std::vector<std::string> RecordedRequest::HeaderNames() const {
  std::vector<std::string> names;
  for (const HttpHeader& header : headers) names.push_back(header.name);
  return names;
}

// ---------------------------------------------------------------------------------------------------------------------
// LocalHttpServer
// ---------------------------------------------------------------------------------------------------------------------
LocalHttpServer::LocalHttpServer(Options options)
    : server_("http_server.py", options.tls ? std::vector<std::string>{"--tls"} : std::vector<std::string>{},
              options.lifetimeSeconds),
      tls_(options.tls) {
  port_ = server_.Port("http");
  tlsPort_ = server_.Port("https");
  secondTlsPort_ = server_.Port("https2");
  untrustedTlsPort_ = server_.Port("badtls");
  socksPort_ = server_.Port("socks");
  refusedPort_ = server_.Port("refused");
  // Only the plain port, and with TLS the first TLS port, decide whether the start succeeded; the
  // other ports may still be 0.
  started_ = server_.started() && port_ != 0 && (!tls_ || tlsPort_ != 0);
}

LocalHttpServer::~LocalHttpServer() = default;

LocalHttpServer& LocalHttpServer::Shared() {
  // Runs once, on first use. The authority is registered before any caller gets the server, so the
  // first TLS request already finds it in place. A server constructed directly does not get this
  // registration here.
  static LocalHttpServer* server = [] {
    auto* made = new LocalHttpServer(Options());
    if (made->started()) platform::HttpTrustCertificateAuthority(made->CaFile());
    return made;
  }();
  // Stopped when the program ends, after every test.
  static struct Stopper {
    ~Stopper() { delete server; }
  } stopper;
  return *server;
}

// The path must bring its own leading slash, as the paths from Route do; here and in the TLS
// variants none is added after the port.
std::string LocalHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string LocalHttpServer::TlsUrl(std::string_view path) const {
  return "https://localhost:" + std::to_string(tlsPort_) + std::string(path);
}

std::string LocalHttpServer::SecondTlsUrl(std::string_view path) const {
  return "https://localhost:" + std::to_string(secondTlsPort_) + std::string(path);
}

std::string LocalHttpServer::UntrustedTlsUrl(std::string_view path) const {
  return "https://localhost:" + std::to_string(untrustedTlsPort_) + std::string(path);
}

std::string LocalHttpServer::CaFile() const { return tls_ ? ExchangePath("ca.pem") : std::string(); }

// Returns the path to request, or an empty string when the script could not be stored.
std::string LocalHttpServer::Route(const ScriptedResponse& r) {
  // The atomic increment gives concurrent callers different ids. A digit follows the "a", so no id
  // equals "all", whose logs lie in the same folder.
  std::string id = "a" + std::to_string(nextRoute_.fetch_add(1) + 1);
  std::string json = "{\"status\":" + std::to_string(r.status);
  if (!r.reason.empty()) json += ",\"reason\":\"" + Base64(r.reason) + "\"";
  json += ",\"headers\":[";
  for (std::size_t i = 0; i < r.headers.size(); ++i) {
    if (i > 0) json += ",";
    json += "[\"" + Base64(r.headers[i].name) + "\",\"" + Base64(r.headers[i].value) + "\"]";
  }
  json += "],\"body\":\"" + Base64(r.body) + "\"";
  json += ",\"repeat\":" + std::to_string(r.repeat);
  json += std::string(",\"chunked\":") + (r.chunked ? "true" : "false");
  json += ",\"chunkSize\":" + std::to_string(r.chunkSize);
  json += std::string(",\"contentLength\":") + (r.contentLength ? "true" : "false");
  json += ",\"delayMs\":" + std::to_string(r.delayMs);
  json += ",\"bodyDelayMs\":" + std::to_string(r.bodyDelayMs);
  json += ",\"resetAfter\":" + std::to_string(r.resetAfter);
  json += std::string(",\"hang\":") + (r.hang ? "true" : "false");
  json += std::string(",\"close\":") + (r.close ? "true" : "false");
  json += std::string(",\"record\":") + (r.record ? "true" : "false") + "}";
  // Written under a temporary name and moved into place, so the server never reads half a script.
  std::string routes = ExchangePath("routes");
  std::string temporary = JoinPath(routes, id + ".tmp");
  // The move is tried only after a complete write, and the path is returned only once the .json
  // file exists, so a caller cannot request a route before its script is there.
  if (!platform::WriteWholeFile(temporary, json.data(), json.size()) ||
      !platform::MoveFileNoReplace(temporary, JoinPath(routes, id + ".json"))) {
    return {};
  }
  return "/r/" + id;
}

std::vector<RecordedRequest> LocalHttpServer::Requests(std::string_view path) const {
  return SpecialRequests(RouteId(path));
}

std::vector<RecordedRequest> LocalHttpServer::SpecialRequests(std::string_view name) const {
  std::vector<RecordedRequest> requests;
  // Requests passes an empty name for a path without a route id; that gives no records instead of
  // a search for a file named ".1".
  if (name.empty()) return requests;
  std::string raw;
  // Numbers start at 1 and the first file that cannot be read ends the list, so the order is that
  // of the numbering.
  for (int n = 1; ReadText(JoinPath(ExchangePath("log"), std::string(name) + "." + std::to_string(n)), &raw); ++n) {
    requests.push_back(RecordedRequest::Parse(raw));
  }
  return requests;
}

std::vector<RecordedRequest> LocalHttpServer::AllRequests() const {
  std::vector<RecordedRequest> requests;
  std::string raw;
  for (int n = 1; ReadText(JoinPath(ExchangePath("log"), "all." + std::to_string(n)), &raw); ++n) {
    // Files of the "all" log hold one extra line before the request. Everything up to the first
    // line break is skipped, so that Parse starts at the request line; text without a line break
    // is parsed whole.
    std::size_t newline = raw.find('\n');
    requests.push_back(RecordedRequest::Parse(std::string_view(raw).substr(newline == std::string::npos ? 0 : newline + 1)));
  }
  return requests;
}

}  // namespace xt::test
