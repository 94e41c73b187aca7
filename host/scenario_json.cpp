/*
 * Parses JSON while recording the line of each value under its JSON pointer. ParseWithLines feeds
 * the library's event parser through an iterator that counts newlines in a shared LineCounter, and
 * LineSax reads that counter as it builds the tree. The iterators, the handler and the counter
 * belong to one parse and work only together. When parsing stops early, the line is worked out
 * afresh from the error's position in the text.
 */
#include "host/scenario_json.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace xt::host::scenario {

namespace {

// Counts lines as the parser consumes characters; `tokenLine` is the line of the last character that is not blank.
struct LineCounter {
  int line = 1;
  // Kept apart from `line` because the parser reads one character past a number: after "12" and a
  // newline, `line` has moved on while this still names the line of the 2.
  int tokenLine = 1;
};

// An input iterator over the text that counts as it advances. Copies share one counter through the
// pointer, so the count goes on when the parser copies its iterators, but advancing two copies
// over the same text would count lines twice.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, LineCounter* counter) : at_(at), counter_(counter) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    char c = *at_++;
    if (c == '\n') {
      ++counter_->line;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      counter_->tokenLine = counter_->line;
    }
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_ = nullptr;
  LineCounter* counter_ = nullptr;
};

}  // namespace

// Works in one pass, so the "~" of an inserted "~1" is not escaped again: "a~/b" becomes "a~0~1b".
std::string EscapePointerToken(std::string_view token) {
  std::string escaped;
  for (char c : token) {
    if (c == '~') {
      escaped += "~0";
    } else if (c == '/') {
      escaped += "~1";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

namespace {

// Builds the tree from the parser's events. The stack holds the containers still open, innermost
// last, and a new value goes into the top one, or becomes the root when the stack is empty.
class LineSax : public nlohmann::json_sax<Json> {
 public:
  LineSax(Json* root, LineCounter* counter, std::map<std::string, int>* lines)
      : root_(root), counter_(counter), lines_(lines) {}

  bool null() override { return Add(nullptr); }
  bool boolean(bool value) override { return Add(value); }
  bool number_integer(number_integer_t value) override { return Add(value); }
  bool number_unsigned(number_unsigned_t value) override { return Add(value); }
  bool number_float(number_float_t value, const string_t&) override { return Add(value); }
  bool string(string_t& value) override { return Add(value); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool key(string_t& value) override {
    key_ = value;
    // The line is taken now because the value may stand on a later line; a member is reported at
    // the line of its key.
    keyLine_ = counter_->tokenLine;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
  // Keeps the details for ParseWithLines and returns false, which makes the parser stop.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& failure) override {
    errorPosition_ = position;
    errorMessage_ = failure.what();
    return false;
  }

  std::size_t errorPosition() const { return errorPosition_; }
  const std::string& errorMessage() const { return errorMessage_; }

 private:
  // Places a new value in its parent and notes its line; returns where it went.
  Json* Place(Json value) {
    if (stack_.empty()) {
      *root_ = std::move(value);
      (*lines_)[""] = counter_->tokenLine;
      return root_;
    }
    Frame& parent = stack_.back();
    // A repeated key replaces the earlier value and its line.
    if (parent.value->is_object()) {
      (*lines_)[parent.pointer + "/" + EscapePointerToken(key_)] = keyLine_;
      (*parent.value)[key_] = std::move(value);
      return &(*parent.value)[key_];
    }
    (*lines_)[parent.pointer + "/" + std::to_string(parent.value->size())] = counter_->tokenLine;
    // The pointer above uses the size before this append as the index: the third item of "events"
    // is noted as "/events/2".
    parent.value->push_back(std::move(value));
    return &parent.value->back();
  }

  std::string ChildPointer() const {
    if (stack_.empty()) return "";
    const Frame& parent = stack_.back();
    return parent.pointer + "/" +
           (parent.value->is_object() ? EscapePointerToken(key_) : std::to_string(parent.value->size()));
  }

  bool Add(Json value) {
    Place(std::move(value));
    return true;
  }

  bool Open(Json value) {
    // Must be computed before Place, which grows an array parent and would shift the index by one.
    std::string pointer = ChildPointer();
    Json* placed = Place(std::move(value));
    // The stored address stays valid while the child is open, because its parent gets no further
    // elements until the child is closed and popped.
    stack_.push_back({placed, pointer});
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  struct Frame {
    Json* value;
    std::string pointer;
  };
  Json* root_;
  LineCounter* counter_;
  std::map<std::string, int>* lines_;
  std::vector<Frame> stack_;
  std::string key_;
  int keyLine_ = 1;
  std::size_t errorPosition_ = 0;
  std::string errorMessage_;
};

}  // namespace

bool ParseWithLines(std::string_view text, Json* root, std::map<std::string, int>* lines, std::string* error) {
  LineCounter counter;
  LineSax sax(root, &counter, lines);
  std::string owned(text);
  CountingIterator first(owned.data(), &counter), last(owned.data() + owned.size(), &counter);
  // The last two arguments refuse text after the root value and skip comments. On failure *root
  // and *lines may hold what was read up to then.
  if (Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true, true)) return true;
  int line = 1;
  // An error at the end of the text can be reported one past its last character, so the position
  // is clamped before indexing.
  std::size_t position = std::min(sax.errorPosition(), owned.size());
  // Counts the newlines before the last character read, so an offending newline itself does not
  // push the error to the next line.
  for (std::size_t k = 0; k + 1 < position; ++k) line += owned[k] == '\n';
  std::string what = sax.errorMessage();
  // The library's message starts with an exception name and a position; searching from "parse
  // error" finds the colon that ends this prefix, and the rest is the reason.
  auto colon = what.find(": ", what.find("parse error"));
  std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
  if (error) *error = std::to_string(line) + ": bad JSON: " + reason;
  return false;
}

}  // namespace xt::host::scenario
