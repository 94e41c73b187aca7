/*
 * Carries a check's progress and findings from one process to another as JSON lines, then merges
 * the findings for printing. The public methods of ReportWriter each take the mutex, build one
 * object and hand it to Write, which takes no lock itself. ReadWorkerReport goes through the lines
 * in file order, so a done line finds the step line written before it. FindingList stands apart
 * from both and has no lock.
 */
#include "host/check_report.h"

#include <nlohmann/json.hpp>

#include "platform/bytes.h"
#include "platform/files.h"
#include "host/text_convert.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

// Indent -1 keeps an object on one line, and line breaks inside strings are escaped, so one line
// is one record. Bytes that are not valid UTF-8 are replaced; the default handler would throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Severity> SeverityOf(const std::string& name) {
  for (Severity severity : {Severity::Error, Severity::Warning, Severity::Note}) {
    if (name == SeverityName(severity)) return severity;
  }
  return std::nullopt;
}

}  // namespace

void ReportWriter::Write(const std::string& line) {
  // Called with the mutex held. Each line is flushed at once: a fault may end the process after any of them.
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void ReportWriter::Step(std::size_t step, const std::string& name) {
  std::lock_guard lock(mutex_);
  Write(Dump({{"type", "step"}, {"step", step}, {"name", name}}));
}

void ReportWriter::Done(std::size_t step, uint64_t callbacks, uint64_t calls) {
  std::lock_guard lock(mutex_);
  Write(Dump({{"type", "done"}, {"step", step}, {"callbacks", callbacks}, {"calls", calls}}));
}

void ReportWriter::Add(std::size_t step, const Finding& finding) {
  std::lock_guard lock(mutex_);
  // The step is not part of the key, so a finding that comes up again in a later step stays filed
  // under the first one.
  if (!written_.emplace(finding.severity, finding.what, finding.where).second) return;
  Write(Dump({{"type", "finding"},
              {"step", step},
              {"severity", SeverityName(finding.severity)},
              {"what", finding.what},
              {"where", finding.where}}));
}

void ReportWriter::Hang(std::size_t step, int seconds) {
  std::lock_guard lock(mutex_);
  Write(Dump({{"type", "hang"}, {"step", step}, {"seconds", seconds}}));
}

void ReportWriter::Unloadable(const std::string& message) {
  std::lock_guard lock(mutex_);
  Write(Dump({{"type", "unloadable"}, {"message", message}}));
}

void ReportWriter::End() {
  std::lock_guard lock(mutex_);
  Write(Dump({{"type", "end"}}));
}

WorkerReport ReadWorkerReport(const std::string& utf8Path) {
  WorkerReport report;
  Bytes content;
  if (!platform::ReadWholeFile(Utf8ToCp936(utf8Path), &content)) return report;
  std::string_view text = content.view();
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // With no line break left, end is npos: substr takes the whole rest, and text becomes empty,
    // which ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("type") || !json["type"].is_string()) continue;
    std::string type = json["type"];
    // Tests contains first because operator[] on a non-const object would insert a missing key. A
    // missing or mistyped value reads as an empty string.
    auto text_of = [&](const char* key) {
      return json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
    };
    auto step_of = [&]() {
      return json.contains("step") && json["step"].is_number_unsigned() ? json["step"].get<std::size_t>() : 0;
    };
    if (type == "step") {
      report.steps.push_back({step_of(), text_of("name"), false});
    } else if (type == "done") {
      auto count = [&](const char* key) {
        return json.contains(key) && json[key].is_number_unsigned() ? json[key].get<uint64_t>() : uint64_t{0};
      };
      // Matches by index, so a done line without its step line changes nothing, and the step stays
      // marked as not done without one.
      for (auto& step : report.steps) {
        if (step.index != step_of()) continue;
        step.done = true;
        step.callbacks = count("callbacks");
        step.calls = count("calls");
      }
    } else if (type == "finding") {
      if (std::optional<Severity> severity = SeverityOf(text_of("severity"))) {
        report.findings.push_back({step_of(), {*severity, text_of("what"), text_of("where")}});
      }
    } else if (type == "crash") {
      // No method of ReportWriter writes this line: RunCheckWorker hands the same file to the
      // fault handlers.
      report.crash = WorkerReport::Crash{text_of("in"), text_of("signal"), text_of("meaning"), text_of("hostFunction")};
    } else if (type == "hang") {
      // The optional is set even if the number is missing, so the hang itself is still reported,
      // with 0 seconds.
      report.hangSeconds = json.contains("seconds") && json["seconds"].is_number_integer() ? json["seconds"].get<int>() : 0;
    } else if (type == "unloadable") {
      report.unloadable = text_of("message");
    } else if (type == "end") {
      report.ended = true;
    }
  }
  return report;
}

// Keeps places equal to the size of wheres. The same severity and what at A, B and A again give
// one entry that shows A and counts 2 places.
void FindingList::Add(const Finding& finding) {
  for (Entry& entry : entries_) {
    if (entry.finding.severity != finding.severity || entry.finding.what != finding.what) continue;
    if (entry.wheres.insert(finding.where).second) ++entry.places;
    return;
  }
  entries_.push_back({finding, 1, {finding.where}});
}

std::size_t FindingList::Count(Severity severity) const {
  std::size_t count = 0;
  for (const Entry& entry : entries_) count += entry.finding.severity == severity ? 1 : 0;
  return count;
}

std::vector<std::string> FindingList::Lines() const {
  std::vector<std::string> lines;
  for (const Entry& entry : entries_) {
    std::string severity(SeverityName(entry.finding.severity));
    // Pads to a fixed column: "error" gets three blanks, so what begins at the same offset on each
    // line. A name longer than 8 would be cut.
    severity.resize(8, ' ');
    std::string where = entry.finding.where;
    if (entry.places > 1) {
      where += ", and " + std::to_string(entry.places - 1) + (entry.places == 2 ? " more place" : " more places");
    }
    lines.push_back(severity + " " + entry.finding.what + (where.empty() ? "" : "  [" + where + "]"));
  }
  return lines;
}

std::vector<std::string> FindingList::JsonLines() const {
  std::vector<std::string> lines;
  for (const Entry& entry : entries_) {
    // Here where is the first place alone and places the full count, while Lines folds both into
    // one text.
    lines.push_back(Dump({{"type", "finding"},
                          {"severity", SeverityName(entry.finding.severity)},
                          {"what", entry.finding.what},
                          {"where", entry.finding.where},
                          {"places", entry.places}}));
  }
  return lines;
}

}  // namespace xt::host
