// One run of xingtang-host on an example plugin with a scenario file, and what its JSON log says: the helper the
// example plugins' scenario tests share.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_paths.h"

namespace xt::test {

// The built plugin library of an example by its output name: libdice.so or dice.dll.
std::string ExamplePluginPath(std::string_view name);

struct HostRun {
  int exitCode = -1;
  std::vector<nlohmann::json> entries;  // the log's JSON lines, when asked for
  std::string text;                     // the log as written
};

// Runs the host on `plugin` with the scenario, its output folder and its log in `folder`.
HostRun RunHost(const TemporaryDirectory& folder, const std::string& plugin, const std::string& scenarioPath,
                bool json = true);

// The value of a logged call's argument with this role; null when it has none.
nlohmann::json Argument(const nlohmann::json& call, const std::string& role);

// Writes a text file; false when it cannot be written.
bool WriteText(const std::string& path, std::string_view text);

}  // namespace xt::test
