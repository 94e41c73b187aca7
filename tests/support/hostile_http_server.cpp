/*
 * Runs the Python server through PythonServer, builds the addresses tests request, and reads back
 * what the server logged. The ports are read once on construction, and the log files are read
 * afresh at each query.
 */
#include "tests/support/hostile_http_server.h"

namespace xt::test {

HostileHttpServer::HostileHttpServer() : server_("hostile_http_server.py", {}, 1800) {
  port_ = server_.Port("http");
  fullPort_ = server_.Port("full");
  // A port of 0 counts as a failed start, even when the process itself runs.
  started_ = server_.started() && port_ != 0 && fullPort_ != 0;
}

HostileHttpServer& HostileHttpServer::Shared() {
  static HostileHttpServer* server = new HostileHttpServer;
  // Stopped when the program ends, after every test.
  static struct Stopper {
    ~Stopper() { delete server; }
  } stopper;
  return *server;
}

std::string HostileHttpServer::Url(std::string_view caseAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(caseAndQuery);
}

std::string HostileHttpServer::ProxyAddress() const { return "127.0.0.1:" + std::to_string(port_); }

std::string HostileHttpServer::Base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One leftover byte gives two characters and two give three, with no padding: the single byte
  // 0xFF gives indexes 63 and 48, which is "_w".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    if (i + 1 < bytes.size()) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::vector<RecordedRequest> HostileHttpServer::Records(std::string_view kind) const {
  std::vector<RecordedRequest> records;
  std::string raw;
  // Records are numbered from 1 and the first number that cannot be read ends the list, so a gap
  // would hide the later ones.
  for (int n = 1; server_.ReadExchangeFile("log/" + std::string(kind) + "." + std::to_string(n), &raw); ++n) {
    records.push_back(RecordedRequest::Parse(raw));
  }
  return records;
}

}  // namespace xt::test
