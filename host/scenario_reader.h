// Reading scenario values: a node knows its place (JSON pointer, the dotted name people read, its line) for
// messages, and each reader checks its value and fails with a message that names the file, the line and the field.
// Internal to the scenario reader (host/scenario*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/scenario.h"
#include "host/scenario_json.h"

namespace xt::host::scenario {

struct Context {
  std::string file;
  std::string folder;  // relative paths in the scenario are relative to it (ends with a separator, or empty)
  std::map<std::string, int> lines;
  std::string error;
};

struct Node {
  const Json* value;
  std::string pointer;
  std::string name;  // "events[2].messageContent"
  Context* context;

  Node Member(const std::string& key) const {
    return {&(*value)[key], pointer + "/" + EscapePointerToken(key), name.empty() ? key : name + "." + key, context};
  }
  Node Item(std::size_t index) const {
    return {&(*value)[index], pointer + "/" + std::to_string(index), name + "[" + std::to_string(index) + "]",
            context};
  }
  bool Has(const std::string& key) const { return value->contains(key); }

  int Line() const {
    auto found = context->lines.find(pointer);
    return found == context->lines.end() ? 1 : found->second;
  }

  bool Fail(const std::string& message) const {
    context->error = context->file + ":" + std::to_string(Line()) + ": " + (name.empty() ? "" : name + ": ") + message;
    return false;
  }
};


// Fails unless `ok`, saying what was expected and what was found.
bool Expect(const Node& node, bool ok, const char* what);
// Every member of an object must be one of `allowed`.
bool OnlyMembers(const Node& node, std::initializer_list<std::string_view> allowed);

bool ReadInt64(const Node& node, int64_t* out);
bool ReadInt32(const Node& node, int32_t* out);
bool ReadBool(const Node& node, bool* out);
bool ReadUtf8(const Node& node, std::string* out);
// A String converted to code page 936; a character the code page cannot represent fails.
bool ReadCp936(const Node& node, std::string* out);
// Bytes: a String (its code page 936 bytes), {"hex": "..."} or {"file": "path"} (relative to the scenario's folder).
bool ReadBytes(const Node& node, std::string* out);
// A Text field: a String, null, or {"hex": "..."} for raw bytes.
bool ReadTextField(const Node& node, TextField* out);
// A Bytes field: null, or Bytes as ReadBytes reads them.
bool ReadBytesField(const Node& node, std::optional<std::string>* out);
// Plain record bytes: a hex String of exactly `n` bytes.
bool ReadPlain(const Node& node, unsigned char* out, std::size_t n);

// A path as the scenario gives it, made absolute against the scenario's folder unless it is absolute.
std::string Resolve(const Context& context, const std::string& path);

// One event step ({"event": "groupMessage", ...}) into *event; the host settings give the defaults.
bool ReadEvent(const Node& node, const HostSettings& host, ScenarioEvent* event);

// The wire table's row of an API name, or null after failing at `node`.
const HostFunction* RowOf(const Node& node, const std::string& api);
// The members of one answer object (without "answer" and "once").
bool ReadAnswerBody(const Node& node, const HostFunction& row, Answer* answer);
// "answers": {"name": {answer} or [{answer}, ...]}
bool ReadAnswers(const Node& node, std::vector<ScenarioAnswer>* answers);

}  // namespace xt::host::scenario
