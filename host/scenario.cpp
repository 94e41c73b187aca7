/*
 * Turns the JSON text of a scenario into a Scenario. LoadScenario reads the file and hands its
 * bytes to ParseScenario, which checks the encoding, parses while recording lines, then reads
 * host, answers and events in that order. The host settings have to come first because reading an
 * event takes them as input. The readers share one Context through the Nodes: a failing reader
 * leaves its message there and returns false, and ParseScenario passes that message on. The first
 * error ends the reading, so the Scenario is complete only after a true result.
 */
#include "host/scenario.h"

#include <string>
#include <utility>

#include "host/scenario_reader.h"
#include "host/text_convert.h"
#include "host/wire_table.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace xt::host {

namespace {

using scenario::Context;
using scenario::Expect;
using scenario::Json;
using scenario::Node;
using scenario::OnlyMembers;
using scenario::ParseWithLines;
using scenario::ReadAnswerBody;
using scenario::ReadAnswers;
using scenario::ReadBool;
using scenario::ReadEvent;
using scenario::ReadInt64;
using scenario::ReadUtf8;
using scenario::RowOf;

bool ReadHost(const Node& node, const std::string& folder, HostSettings* host) {
  if (!Expect(node, node.value->is_object(), "an Object")) return false;
  if (!OnlyMembers(node, {"bot", "dataDirectory", "pluginFileName", "leaveOut", "describeAs"})) return false;
  if (node.Has("bot") && !ReadInt64(node.Member("bot"), &host->botAccount)) return false;
  if (node.Has("dataDirectory")) {
    std::string directory;
    if (!ReadUtf8(node.Member("dataDirectory"), &directory)) return false;
    if (directory.empty()) return node.Member("dataDirectory").Fail("the data directory must not be empty");
    // A leading slash or backslash, or a colon as second character, counts as absolute, so
    // "D:data" is kept as given. Otherwise the folder goes in front: "run/" and "data" give
    // "run/data".
    bool absolute = directory[0] == '/' || directory[0] == '\\' || (directory.size() > 1 && directory[1] == ':');
    host->dataDirectory = absolute ? directory : folder + directory;
  }
  if (node.Has("pluginFileName")) {
    std::string name;
    if (!ReadUtf8(node.Member("pluginFileName"), &name)) return false;
    host->pluginFileName = std::move(name);
  }
  if (node.Has("leaveOut")) {
    Node list = node.Member("leaveOut");
    if (!Expect(list, list.value->is_array(), "an Array of API names")) return false;
    for (std::size_t k = 0; k < list.value->size(); ++k) {
      std::string api;
      // ReadUtf8 has to run first, as RowOf looks up the name it fills in; an unknown API name
      // fails the load.
      if (!ReadUtf8(list.Item(k), &api) || RowOf(list.Item(k), api) == nullptr) return false;
      host->leaveOut.push_back(std::move(api));
    }
  }
  if (node.Has("describeAs")) {
    Node values = node.Member("describeAs");
    if (!Expect(values, values.value->is_object(), "an Object of API name -> JSON value")) return false;
    for (const auto& [api, value] : values.value->items()) {
      if (RowOf(values.Member(api), api) == nullptr) return false;
      // The value is kept as compact JSON text whatever its type, so a string keeps its quotes.
      host->descriptionValues.emplace_back(api, value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
  return true;
}

// Keeps the last separator so that a relative path can be appended directly: "a/b.json" gives
// "a/", and "b.json" gives an empty string.
std::string FolderOf(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace

bool ParseScenario(std::string_view text, std::string_view fileName, Scenario* scenario, std::string* error) {
  Context context;
  context.file = std::string(fileName);
  context.folder = FolderOf(fileName);
  *scenario = Scenario{};
  scenario->file = context.file;

  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (std::size_t bad = FirstMalformedUtf8(text); bad != std::string_view::npos) {
    int line = 1;
    for (std::size_t k = 0; k < bad; ++k) line += text[k] == '\n';
    return fail(context.file + ":" + std::to_string(line) + ": the file is not UTF-8 text");
  }

  Json root;
  std::string bad;
  if (!ParseWithLines(text, &root, &context.lines, &bad)) return fail(context.file + ":" + bad);

  // The node holds the addresses of root and context, so both must outlive the reading.
  Node top{&root, "", "", &context};
  if (!Expect(top, root.is_object(), "a JSON Object with \"host\", \"answers\" and \"events\"") ||
      !OnlyMembers(top, {"host", "answers", "events"})) {
    return fail(context.error);
  }
  if (top.Has("host") && !ReadHost(top.Member("host"), context.folder, &scenario->host)) return fail(context.error);
  if (top.Has("answers") && !ReadAnswers(top.Member("answers"), &scenario->answers)) return fail(context.error);
  if (top.Has("events")) {
    Node events = top.Member("events");
    if (!Expect(events, events.value->is_array(), "an Array of events")) return fail(context.error);
    for (std::size_t k = 0; k < events.value->size(); ++k) {
      Node item = events.Item(k);
      ScenarioStep step;
      step.line = item.Line();
      if (!Expect(item, item.value->is_object(), "an event: {\"event\": \"...\", ...} or {\"answer\": \"...\", ...}")) {
        return fail(context.error);
      }
      bool isEvent = item.Has("event");
      bool isAnswer = item.Has("answer");
      // Equal flags mean that both members are present or neither is; a step needs exactly one.
      if (isEvent == isAnswer) {
        item.Fail("a step has either \"event\" (an event to deliver) or \"answer\" (an answer from here on)");
        return fail(context.error);
      }
      if (isEvent) {
        ScenarioEvent event;
        // The host settings are already filled in here, even if "host" stands after "events" in
        // the file, because members are looked up by name.
        if (!ReadEvent(item, scenario->host, &event)) return fail(context.error);
        step.event = std::move(event);
      } else {
        if (!OnlyMembers(item, {"answer", "result", "store", "progress", "once"})) return fail(context.error);
        std::string api;
        if (!ReadUtf8(item.Member("answer"), &api)) return fail(context.error);
        const HostFunction* row = RowOf(item.Member("answer"), api);
        if (row == nullptr) return fail(context.error);
        ScenarioAnswer answer{api, {}, false};
        // Without "once" the answer stays a standing one.
        if (item.Has("once") && !ReadBool(item.Member("once"), &answer.queued)) return fail(context.error);
        if (!ReadAnswerBody(item, *row, &answer.answer)) return fail(context.error);
        step.answers.push_back(std::move(answer));
      }
      scenario->steps.push_back(std::move(step));
    }
  }
  return true;
}

// The path is converted to code page 936 for the platform calls only; messages and the Scenario
// keep the UTF-8 form. A missing file is told apart from one that cannot be read, and a directory
// counts as the latter.
bool LoadScenario(std::string_view utf8Path, Scenario* scenario, std::string* error) {
  std::string path(utf8Path);
  Bytes content;
  if (!platform::PathExists(Utf8ToCp936(path))) {
    if (error) *error = path + ": the scenario file does not exist";
    return false;
  }
  if (platform::DirectoryExists(Utf8ToCp936(path)) || !platform::ReadWholeFile(Utf8ToCp936(path), &content)) {
    if (error) *error = path + ": the scenario file cannot be read";
    return false;
  }
  return ParseScenario(content.view(), path, scenario, error);
}

}  // namespace xt::host
