/*
 * Maps the type tag of a parsed JSON value to a phrase that fits into an error sentence.
 */
#include "host/json_names.h"

namespace xt::host {

std::string JsonTypeName(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::null: return "null";
    case nlohmann::ordered_json::value_t::object: return "an Object";
    case nlohmann::ordered_json::value_t::array: return "an Array";
    case nlohmann::ordered_json::value_t::string: return "a String";
    case nlohmann::ordered_json::value_t::boolean: return "a Boolean";
    // The parser stores 5 as unsigned and -5 as signed, so both tags share one name; 5.0 is a
    // float and reads "a real number".
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned: return "an integer";
    case nlohmann::ordered_json::value_t::number_float: return "a real number";
    default: return "something else";
  }
}

}  // namespace xt::host
