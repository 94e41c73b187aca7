#include "tests/support/python_server.h"

#include <chrono>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace xt::test {

namespace {

// The path as the Linux server sees it: under Wine the bin folder is on drive Z:, the root of the Linux file system.
std::string LinuxPath(std::string path) {
#if defined(_WIN32)
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

}  // namespace

PythonServer::PythonServer(std::string_view script, const std::vector<std::string>& arguments, int lifetimeSeconds)
    : exchange_(std::make_unique<TemporaryDirectory>()) {
#if defined(_WIN32)
  const std::string python = "Z:\\usr\\bin\\python3";
#else
  const std::string python = "/usr/bin/python3";
#endif
  std::vector<Text> words;
  words.emplace_back(std::string(XT_SOURCE_DIR) + "/tests/support/" + std::string(script));
  words.emplace_back("--dir");
  words.emplace_back(LinuxPath(exchange_->path()));
  words.emplace_back("--lifetime");
  words.emplace_back(std::to_string(lifetimeSeconds));
  for (const std::string& argument : arguments) words.emplace_back(argument);
  // On Linux the call returns when the server ends; under Wine at once (the Linux program runs detached).
  process_ = std::thread([python, words] { platform::RunProcess(python, words); });

  std::string ports;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ReadExchangeFile("ports", &ports)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::string log;
      ReadExchangeFile("server.log", &log);
      failure_ = "the test server " + std::string(script) + " did not start within 30 s (" + python + "); its log: " +
                 log;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string_view rest = ports;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    ports_[std::string(line.substr(0, equals))] = std::stoi(std::string(line.substr(equals + 1)));
  }
  started_ = !ports_.empty();
  if (!started_) failure_ = "the test server " + std::string(script) + " reported no ports: " + ports;
}

PythonServer::~PythonServer() {
  platform::WriteWholeFile(ExchangePath("stop"), "", 0);
  if (process_.joinable()) process_.join();
  // Under Wine the server is not our child: give it the moment it needs to see the stop file before its folder goes.
#if defined(_WIN32)
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
#endif
}

int PythonServer::Port(std::string_view name) const {
  auto found = ports_.find(name);
  return found == ports_.end() ? 0 : found->second;
}

bool PythonServer::ReadExchangeFile(std::string_view name, std::string* content) const {
  Bytes bytes;
  if (!platform::ReadWholeFile(ExchangePath(name), &bytes)) return false;
  content->assign(bytes.view());
  return true;
}

}  // namespace xt::test
