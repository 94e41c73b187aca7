// A hostile HTTP server on 127.0.0.1 for tests: each path is one way a server can misbehave (silence, drips, endless
// bodies, wrong lengths, bad status lines, header and cookie floods, a proxy that refuses every tunnel). The server
// is tests/support/hostile_http_server.py (its top comment lists the cases and their parameters), started as a
// PythonServer (tests/support/python_server.h).
//
//   xt::test::HostileHttpServer& hostile = xt::test::HostileHttpServer::Shared();
//   ASSERT_TRUE(hostile.started()) << hostile.failure();
//   ... request hostile.Url("drip-body?ms=100&bytes=2") ...
//
// Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/local_http_server.h"
#include "tests/support/python_server.h"

namespace xt::test {

class HostileHttpServer {
 public:
  HostileHttpServer();

  // One server for the whole test program, started on first use. Lives until the program ends.
  static HostileHttpServer& Shared();

  bool started() const { return started_; }
  const std::string& failure() const { return server_.failure(); }
  int port() const { return port_; }

  // "http://127.0.0.1:<port>/" + the case and its query, e.g. Url("short?length=1000&send=67").
  std::string Url(std::string_view caseAndQuery) const;
  // The server as a proxy ("127.0.0.1:<port>"): it refuses every CONNECT with 403.
  std::string ProxyAddress() const;
  // A port whose listener never accepts a connection (its queue is full): connecting to it never completes.
  int fullPort() const { return fullPort_; }

  // The CONNECT requests the server received, and every request, in order.
  std::vector<RecordedRequest> ConnectRequests() const { return Records("connect"); }
  std::vector<RecordedRequest> AllRequests() const { return Records("all"); }

  // The base64url form (no padding) that the cases' text parameters take.
  static std::string Base64Url(std::string_view bytes);

 private:
  std::vector<RecordedRequest> Records(std::string_view kind) const;

  PythonServer server_;
  bool started_ = false;
  int port_ = 0;
  int fullPort_ = 0;
};

}  // namespace xt::test
