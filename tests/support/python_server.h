// A test server written in Python 3 (a script of tests/support), started by the platform's process call and met
// through an exchange folder: on Linux as a child process, on Windows under Wine through Wine's ability to start a
// Linux program (CreateProcess of Z:\usr\bin\python3; the program then runs detached).
//
// The script is given "--dir <exchange folder> --lifetime <seconds>" and the caller's own arguments; it writes
// "<folder>/ports" (lines "name=port") once it listens, ends when "<folder>/stop" appears, and writes its errors to
// "<folder>/server.log". Thread-safe after construction.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/test_paths.h"

namespace xt::test {

class PythonServer {
 public:
  // Starts tests/support/<script> and waits (up to 30 s) until it has written its ports; started() tells whether it
  // did, failure() why not.
  PythonServer(std::string_view script, const std::vector<std::string>& arguments, int lifetimeSeconds);
  ~PythonServer();
  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;

  bool started() const { return started_; }
  const std::string& failure() const { return failure_; }

  // The port the server reported under this name; 0 when it reported none.
  int Port(std::string_view name) const;

  // A file of the exchange folder, as the platform layer opens it.
  std::string ExchangePath(std::string_view name) const { return exchange_->File(name); }

  // The whole content of a file of the exchange folder; false when it cannot be read.
  bool ReadExchangeFile(std::string_view name, std::string* content) const;

 private:
  std::unique_ptr<TemporaryDirectory> exchange_;
  std::thread process_;
  std::map<std::string, int, std::less<>> ports_;
  bool started_ = false;
  std::string failure_;
};

}  // namespace xt::test
