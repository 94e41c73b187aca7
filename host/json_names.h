// How the host's messages name JSON values: "a String", "an integer", "an Object". Pure, thread-safe.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace xt::host {

// The value's type with its article, as the host's messages name it ("a String", "an integer", "null").
std::string JsonTypeName(const nlohmann::ordered_json& value);

}  // namespace xt::host
