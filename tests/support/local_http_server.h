// A real HTTP/HTTPS server on 127.0.0.1 for tests: scripted answers, every request recorded.
//
// The server is tests/support/http_server.py (Python 3 standard library), started as a PythonServer
// (tests/support/python_server.h). It binds free ports (port 0) and reports them; the two sides meet in an exchange
// folder under the bin directory, so no test talks to the server through the code under test:
//   - Route() writes a script and returns the path that answers it ("/r/<id>", any suffix or query after it);
//   - Requests() reads back what that path received: request line, header lines in order, body (de-chunked).
// Listeners: http (Url), https with a certificate from a CA made at start (TlsUrl; host "localhost", since Wine's
// certificate check does not match IP addresses), https with a self-signed certificate nobody trusts
// (UntrustedTlsUrl), a second https listener like the first (SecondTlsUrl: for a test whose request must not find a
// connection that an earlier test left open, since WinINet pools them), a SOCKS4 proxy (socksPort), and a port with
// no listener (refusedPort). The http listener is also
// an HTTP proxy: absolute URLs are served as its own paths (the request line keeps the URL), CONNECT is tunnelled.
//
//   xt::test::LocalHttpServer& server = xt::test::LocalHttpServer::Shared();
//   ASSERT_TRUE(server.started()) << server.failure();
//   std::string path = server.Route({.status = 302, .headers = {{"Location", "/elsewhere"}}});
//   ... request server.Url(path) ...
//   std::vector<xt::test::RecordedRequest> seen = server.Requests(path);
//
// Thread-safe: routes may be added and requests read from several threads. The server ends when the object is
// destroyed (and by itself when the test program is gone or after Options::lifetimeSeconds, 30 minutes by default).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/python_server.h"

namespace xt::test {

struct HttpHeader {
  std::string name;
  std::string value;
};

// One scripted answer. Every member has a default, so designated initialisers name only what matters.
struct ScriptedResponse {
  int status = 200;
  std::string reason{};              // empty: the standard reason phrase
  std::vector<HttpHeader> headers{}; // sent in this order as "name: value" (any bytes)
  std::string body{};
  std::size_t repeat = 1;            // the body is sent this many times
  bool chunked = false;              // Transfer-Encoding: chunked, in pieces of chunkSize
  std::size_t chunkSize = 8192;
  bool contentLength = true;         // false: no Content-Length; the body ends when the connection closes
  int delayMs = 0;                   // wait before the status line
  int bodyDelayMs = 0;               // wait between pieces of the body
  long long resetAfter = -1;         // >= 0: reset the connection after that many body bytes
  bool hang = false;                 // read the request and never answer
  bool close = false;                // close the connection after the answer
  bool record = true;                // false: the requests are answered but not written down (for soaks that send
                                     // a great many; Requests() then sees none of them)
};

// One request as the server received it.
struct RecordedRequest {
  std::string requestLine;           // "GET /r/a1?x=1 HTTP/1.1"
  std::string method;                // "GET"
  std::string target;                // "/r/a1?x=1" (an absolute URL when sent to a proxy)
  std::vector<HttpHeader> headers;   // in order; the value without the blanks after the ":"
  std::string headerLines;           // the header lines exactly as received, joined by CR LF
  std::string body;

  // Reads a record as the servers write it: the request line, the header lines (CR LF each), an empty line, the
  // body.
  static RecordedRequest Parse(std::string_view raw);

  // The value of the first header with this name (ASCII case folded); empty when there is none.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The names of the headers in order.
  std::vector<std::string> HeaderNames() const;
};

class LocalHttpServer {
 public:
  struct Options {
    bool tls = true;  // make the CA and the https listeners (costs about a second)
    int lifetimeSeconds = 1800;  // the server ends by itself after this long (a soak may need longer)
  };

  // Starts the server and waits (up to 30 s) until it listens; started() tells whether it did.
  LocalHttpServer() : LocalHttpServer(Options()) {}
  explicit LocalHttpServer(Options options);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // One server for the whole test program, started on first use, with its CA trusted by the HTTP client
  // (platform::HttpTrustCertificateAuthority). Lives until the program ends.
  static LocalHttpServer& Shared();

  bool started() const { return started_; }
  const std::string& failure() const { return server_.failure(); }

  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  int secondTlsPort() const { return secondTlsPort_; }
  int untrustedTlsPort() const { return untrustedTlsPort_; }
  int socksPort() const { return socksPort_; }
  int refusedPort() const { return refusedPort_; }

  // "http://127.0.0.1:<port>" + path, "https://localhost:<tlsPort>" + path, and the same for the other listeners.
  std::string Url(std::string_view path) const;
  std::string TlsUrl(std::string_view path) const;
  std::string SecondTlsUrl(std::string_view path) const;
  std::string UntrustedTlsUrl(std::string_view path) const;

  // The test CA's certificate (PEM), as a path the platform layer opens; empty without tls.
  std::string CaFile() const;

  // Scripts an answer and returns the path that serves it: "/r/<id>". Empty when the script cannot be written.
  std::string Route(const ScriptedResponse& response);

  // The requests the route (a path returned by Route, any suffix after the id ignored) received, in order.
  std::vector<RecordedRequest> Requests(std::string_view path) const;
  // The requests that went to no route ("_unrouted", answered 404), the CONNECT requests ("_connect") and the SOCKS
  // requests ("_socks": the request line is "SOCKS4 host:port").
  std::vector<RecordedRequest> SpecialRequests(std::string_view name) const;
  // Every request received since the server started, in arrival order.
  std::vector<RecordedRequest> AllRequests() const;

 private:
  std::string ExchangePath(std::string_view name) const { return server_.ExchangePath(name); }

  PythonServer server_;
  std::atomic<unsigned> nextRoute_{0};
  bool started_ = false;
  bool tls_ = false;
  int port_ = 0;
  int tlsPort_ = 0;
  int secondTlsPort_ = 0;
  int untrustedTlsPort_ = 0;
  int socksPort_ = 0;
  int refusedPort_ = 0;
};

}  // namespace xt::test
