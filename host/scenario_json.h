// Scenario files are JSON with the line of every value kept, so that a message can say where in the file a value
// stands. Internal to the scenario reader.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace xt::host::scenario {

using Json = nlohmann::ordered_json;

// A JSON pointer token with "~" and "/" escaped ("a/b" -> "a~1b").
std::string EscapePointerToken(std::string_view token);

// Parses the text (comments allowed) into *root, noting in *lines the line on which each value starts, by its JSON
// pointer ("" for the root, "/events/2" for an item). False with *error set to "line: bad JSON: reason" when the
// text is no JSON.
bool ParseWithLines(std::string_view text, Json* root, std::map<std::string, int>* lines, std::string* error);

}  // namespace xt::host::scenario
