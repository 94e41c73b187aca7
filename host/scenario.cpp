#include "host/scenario.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "host/text_convert.h"
#include "host/wire_table.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------------------------------
// Parsing with line numbers: a SAX handler builds the document and notes the line of every member and item.
// ---------------------------------------------------------------------------------------------------------------------

// Counts lines as the parser consumes characters; `tokenLine` is the line of the last character that is not blank.
struct LineCounter {
  int line = 1;
  int tokenLine = 1;
};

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
    keyLine_ = counter_->tokenLine;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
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
    if (parent.value->is_object()) {
      (*lines_)[parent.pointer + "/" + EscapePointerToken(key_)] = keyLine_;
      (*parent.value)[key_] = std::move(value);
      return &(*parent.value)[key_];
    }
    (*lines_)[parent.pointer + "/" + std::to_string(parent.value->size())] = counter_->tokenLine;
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
    std::string pointer = ChildPointer();
    Json* placed = Place(std::move(value));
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

// ---------------------------------------------------------------------------------------------------------------------
// Checking: a node knows its place (JSON pointer and the dotted name people read) for messages.
// ---------------------------------------------------------------------------------------------------------------------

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

std::string TypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an Object";
    case Json::value_t::array: return "an Array";
    case Json::value_t::string: return "a String";
    case Json::value_t::boolean: return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a real number";
    default: return "something else";
  }
}

bool Expect(const Node& node, bool ok, const char* what) {
  return ok || node.Fail(std::string("expected ") + what + ", found " + TypeName(*node.value));
}

// Every member of an object must be one of `allowed`.
bool OnlyMembers(const Node& node, std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, ignored] : node.value->items()) {
    bool known = false;
    for (std::string_view name : allowed) known |= key == name;
    if (!known) {
      std::string list;
      for (std::string_view name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
      return node.Member(key).Fail("unknown member (allowed here: " + list + ")");
    }
  }
  return true;
}

bool ReadInt64(const Node& node, int64_t* out) {
  if (node.value->is_number_unsigned() && node.value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    return node.Fail("the number does not fit in a signed 64-bit integer");
  }
  if (!Expect(node, node.value->is_number_integer(), "an integer")) return false;
  *out = node.value->get<int64_t>();
  return true;
}

bool ReadInt32(const Node& node, int32_t* out) {
  int64_t value = 0;
  if (!ReadInt64(node, &value)) return false;
  if (value < INT32_MIN || value > INT32_MAX) return node.Fail("the number does not fit in a signed 32-bit integer");
  *out = static_cast<int32_t>(value);
  return true;
}

bool ReadBool(const Node& node, bool* out) {
  if (!Expect(node, node.value->is_boolean(), "true or false")) return false;
  *out = node.value->get<bool>();
  return true;
}

bool ReadUtf8(const Node& node, std::string* out) {
  if (!Expect(node, node.value->is_string(), "a String")) return false;
  *out = node.value->get<std::string>();
  return true;
}

bool ReadCp936(const Node& node, std::string* out) {
  std::string utf8;
  if (!ReadUtf8(node, &utf8)) return false;
  bool lossless = true;
  *out = Utf8ToCp936(utf8, &lossless);
  if (!lossless) return node.Fail("the text holds a character that code page 936 cannot represent");
  return true;
}

bool DecodeHex(const Node& node, std::string_view hex, std::string* out) {
  if (hex.size() % 2 != 0) return node.Fail("a hex string needs an even number of digits");
  out->clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    int high = digit(hex[k]);
    int low = digit(hex[k + 1]);
    if (high < 0 || low < 0) return node.Fail("\"" + std::string(hex.substr(k, 2)) + "\" is not a hex byte");
    *out += static_cast<char>(high * 16 + low);
  }
  return true;
}

std::string Resolve(const Context& context, const std::string& path) {
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
  return absolute ? path : context.folder + path;
}

// Bytes: a String (its code page 936 bytes), {"hex": "..."} or {"file": "path"}.
bool ReadBytes(const Node& node, std::string* out) {
  if (node.value->is_string()) return ReadCp936(node, out);
  if (!Expect(node, node.value->is_object(), "a String, {\"hex\": ...} or {\"file\": ...}")) return false;
  if (!OnlyMembers(node, {"hex", "file"})) return false;
  if (node.value->size() != 1) return node.Fail("give exactly one of \"hex\" and \"file\"");
  if (node.Has("hex")) {
    std::string hex;
    return ReadUtf8(node.Member("hex"), &hex) && DecodeHex(node.Member("hex"), hex, out);
  }
  std::string path;
  if (!ReadUtf8(node.Member("file"), &path)) return false;
  std::string resolved = Resolve(*node.context, path);
  Bytes content;
  if (!platform::ReadWholeFile(Utf8ToCp936(resolved), &content)) {
    return node.Member("file").Fail("cannot read the file " + resolved);
  }
  out->assign(content.view());
  return true;
}

// A Text field: a String, null, or {"hex": "..."} for raw bytes.
bool ReadTextField(const Node& node, TextField* out) {
  if (node.value->is_null()) {
    out->reset();
    return true;
  }
  std::string text;
  if (node.value->is_object()) {
    if (!OnlyMembers(node, {"hex"}) || !node.Has("hex")) return node.Fail("expected {\"hex\": \"...\"}");
    std::string hex;
    if (!ReadUtf8(node.Member("hex"), &hex) || !DecodeHex(node.Member("hex"), hex, &text)) return false;
    if (text.find('\0') != std::string::npos) return node.Fail("a Text cannot hold a zero byte");
  } else if (!ReadCp936(node, &text)) {
    return false;
  }
  *out = std::move(text);
  return true;
}

bool ReadBytesField(const Node& node, std::optional<std::string>* out) {
  if (node.value->is_null()) {
    out->reset();
    return true;
  }
  std::string bytes;
  if (!ReadBytes(node, &bytes)) return false;
  *out = std::move(bytes);
  return true;
}

bool ReadPlain(const Node& node, unsigned char* out, std::size_t n) {
  std::string hex, bytes;
  if (!ReadUtf8(node, &hex) || !DecodeHex(node, hex, &bytes)) return false;
  if (bytes.size() != n) {
    return node.Fail("expected exactly " + std::to_string(n) + " bytes (" + std::to_string(2 * n) +
                     " hex digits), found " + std::to_string(bytes.size()));
  }
  std::memcpy(out, bytes.data(), n);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Event records
// ---------------------------------------------------------------------------------------------------------------------

enum class FieldType : uint8_t { Int64, Int32, Text, Bytes, Plain };

struct EventField {
  const char* name;
  FieldType type;
  std::size_t plainBytes;
  bool required;
  void* (*at)(ScenarioEvent&);
};

#define XT_GROUP(field) [](ScenarioEvent& e) -> void* { return &e.group.field; }
#define XT_PRIVATE(field) [](ScenarioEvent& e) -> void* { return &e.privateMessage.field; }
#define XT_FRAMEWORK(field) [](ScenarioEvent& e) -> void* { return &e.framework.field; }

const EventField kGroupFields[] = {
    {"senderAccount", FieldType::Int64, 0, true, XT_GROUP(senderAccount)},
    {"botAccount", FieldType::Int64, 0, false, XT_GROUP(botAccount)},
    {"plain16", FieldType::Plain, 8, false, XT_GROUP(plain16)},
    {"groupNumber", FieldType::Int64, 0, true, XT_GROUP(groupNumber)},
    {"text32", FieldType::Text, 0, false, XT_GROUP(text32)},
    {"text36", FieldType::Text, 0, false, XT_GROUP(text36)},
    {"plain40", FieldType::Plain, 32, false, XT_GROUP(plain40)},
    {"text72", FieldType::Text, 0, false, XT_GROUP(text72)},
    {"messageContent", FieldType::Text, 0, true, XT_GROUP(messageContent)},
    {"text80", FieldType::Text, 0, false, XT_GROUP(text80)},
    {"plain84", FieldType::Plain, 12, false, XT_GROUP(plain84)},
    {"text96", FieldType::Text, 0, false, XT_GROUP(text96)},
    {"bytes100", FieldType::Bytes, 0, false, XT_GROUP(bytes100)},
    {"text104", FieldType::Text, 0, false, XT_GROUP(text104)},
    {"compareAccount", FieldType::Int64, 0, false, XT_GROUP(compareAccount)},
    {"plain116", FieldType::Plain, 4, false, XT_GROUP(plain116)},
};

const EventField kPrivateFields[] = {
    {"firstAccount", FieldType::Int64, 0, true, XT_PRIVATE(firstAccount)},
    {"secondAccount", FieldType::Int64, 0, false, XT_PRIVATE(secondAccount)},
    {"plain16", FieldType::Plain, 52, false, XT_PRIVATE(plain16)},
    {"text68", FieldType::Text, 0, false, XT_PRIVATE(text68)},
    {"plain72", FieldType::Plain, 4, false, XT_PRIVATE(plain72)},
    {"typeCode", FieldType::Int32, 0, true, XT_PRIVATE(typeCode)},
    {"plain80", FieldType::Plain, 4, false, XT_PRIVATE(plain80)},
    {"subtypeCode", FieldType::Int32, 0, false, XT_PRIVATE(subtypeCode)},
    {"plain88", FieldType::Plain, 4, false, XT_PRIVATE(plain88)},
    {"bytes92", FieldType::Bytes, 0, false, XT_PRIVATE(bytes92)},
    {"plain96", FieldType::Plain, 4, false, XT_PRIVATE(plain96)},
    {"plain100", FieldType::Plain, 4, false, XT_PRIVATE(plain100)},
    {"text104", FieldType::Text, 0, false, XT_PRIVATE(text104)},
    {"text108", FieldType::Text, 0, false, XT_PRIVATE(text108)},
    {"bytes112", FieldType::Bytes, 0, false, XT_PRIVATE(bytes112)},
    {"text116", FieldType::Text, 0, false, XT_PRIVATE(text116)},
    {"plain120", FieldType::Plain, 4, false, XT_PRIVATE(plain120)},
    {"plain124", FieldType::Plain, 4, false, XT_PRIVATE(plain124)},
};

const EventField kFrameworkFields[] = {
    {"plain0", FieldType::Plain, 44, false, XT_FRAMEWORK(plain0)},
    {"text44", FieldType::Text, 0, false, XT_FRAMEWORK(text44)},
    {"text48", FieldType::Text, 0, false, XT_FRAMEWORK(text48)},
    {"text52", FieldType::Text, 0, false, XT_FRAMEWORK(text52)},
    {"text56", FieldType::Text, 0, false, XT_FRAMEWORK(text56)},
    {"eventType", FieldType::Int32, 0, true, XT_FRAMEWORK(eventType)},
    {"plain64", FieldType::Plain, 4, false, XT_FRAMEWORK(plain64)},
};

#undef XT_GROUP
#undef XT_PRIVATE
#undef XT_FRAMEWORK

struct EventType {
  std::string_view name;
  EventKind kind;
  const EventField* fields;
  std::size_t count;
};

const EventType kEventTypes[] = {
    {"enable", EventKind::Enable, nullptr, 0},
    {"settings", EventKind::Settings, nullptr, 0},
    {"disable", EventKind::Disable, nullptr, 0},
    {"groupMessage", EventKind::GroupMessage, kGroupFields, std::size(kGroupFields)},
    {"privateMessage", EventKind::PrivateMessage, kPrivateFields, std::size(kPrivateFields)},
    {"frameworkEvent", EventKind::FrameworkEvent, kFrameworkFields, std::size(kFrameworkFields)},
};

bool ReadEvent(const Node& node, const HostSettings& host, ScenarioEvent* event) {
  std::string name;
  if (!ReadUtf8(node.Member("event"), &name)) return false;
  const EventType* type = nullptr;
  for (const EventType& candidate : kEventTypes) {
    if (candidate.name == name) type = &candidate;
  }
  if (type == nullptr) {
    return node.Member("event").Fail("unknown event \"" + name +
                                     "\" (events: enable, settings, disable, groupMessage, privateMessage, "
                                     "frameworkEvent)");
  }
  event->kind = type->kind;
  event->group.botAccount = host.botAccount;
  event->privateMessage.secondAccount = host.botAccount;
  for (const auto& [key, ignored] : node.value->items()) {
    if (key == "event") continue;
    bool known = false;
    for (std::size_t k = 0; k < type->count; ++k) known |= key == type->fields[k].name;
    if (!known) {
      std::string list;
      for (std::size_t k = 0; k < type->count; ++k) list += (k ? ", " : "") + std::string(type->fields[k].name);
      return node.Member(key).Fail("the event " + name + " has no field of that name" +
                                   (list.empty() ? std::string(" (it has no fields)") : " (its fields: " + list + ")"));
    }
  }
  for (std::size_t k = 0; k < type->count; ++k) {
    const EventField& field = type->fields[k];
    if (!node.Has(field.name)) {
      if (field.required) return node.Fail("the event " + name + " needs the field \"" + field.name + "\"");
      continue;
    }
    Node member = node.Member(field.name);
    void* at = field.at(*event);
    bool ok = false;
    switch (field.type) {
      case FieldType::Int64: ok = ReadInt64(member, static_cast<int64_t*>(at)); break;
      case FieldType::Int32: ok = ReadInt32(member, static_cast<int32_t*>(at)); break;
      case FieldType::Text: ok = ReadTextField(member, static_cast<TextField*>(at)); break;
      case FieldType::Bytes: ok = ReadBytesField(member, static_cast<std::optional<std::string>*>(at)); break;
      case FieldType::Plain: ok = ReadPlain(member, static_cast<unsigned char*>(at), field.plainBytes); break;
    }
    if (!ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------------------------------------------------

bool ReadRecord(const Node& node, RecordKind kind, RecordValue* record) {
  if (!Expect(node, node.value->is_object(), "a record: {\"size\": ..., \"fields\": [...]}")) return false;
  if (!OnlyMembers(node, {"size", "fields"})) return false;
  if (node.Has("size")) {
    int32_t size = 0;
    if (!ReadInt32(node.Member("size"), &size)) return false;
    if (size <= 0) return node.Member("size").Fail("a record size must be positive");
    record->i686Size = static_cast<uint32_t>(size);
  }
  if (node.Has("fields")) {
    Node fields = node.Member("fields");
    if (!Expect(fields, fields.value->is_array(), "an Array of fields")) return false;
    for (std::size_t k = 0; k < fields.value->size(); ++k) {
      Node item = fields.Item(k);
      if (!Expect(item, item.value->is_object(), "a field: {\"offset\": n, \"text\"|\"int32\"|\"int64\"|\"texts\": ...}")) {
        return false;
      }
      if (!OnlyMembers(item, {"offset", "text", "int32", "int64", "texts"})) return false;
      if (!item.Has("offset")) return item.Fail("a field needs its \"offset\" (its i686 offset)");
      if (item.value->size() != 2) return item.Fail("give the offset and exactly one of text, int32, int64, texts");
      RecordField field;
      int32_t offset = 0;
      if (!ReadInt32(item.Member("offset"), &offset)) return false;
      if (offset < 0 || offset % 4 != 0) return item.Member("offset").Fail("an offset is a non-negative multiple of 4");
      field.i686Offset = static_cast<uint32_t>(offset);
      if (item.Has("text")) {
        field.kind = FieldKind::Text;
        if (!ReadCp936(item.Member("text"), &field.text)) return false;
      } else if (item.Has("int32")) {
        field.kind = FieldKind::Int32;
        int32_t value = 0;
        if (!ReadInt32(item.Member("int32"), &value)) return false;
        field.integer = value;
      } else if (item.Has("int64")) {
        field.kind = FieldKind::Int64;
        if (!ReadInt64(item.Member("int64"), &field.integer)) return false;
      } else {
        field.kind = FieldKind::TextArray;
        Node texts = item.Member("texts");
        if (!Expect(texts, texts.value->is_array(), "an Array of Strings")) return false;
        for (std::size_t t = 0; t < texts.value->size(); ++t) {
          std::string text;
          if (!ReadCp936(texts.Item(t), &text)) return false;
          field.texts.push_back(std::move(text));
        }
      }
      record->fields.push_back(std::move(field));
    }
  }
  std::string why;
  if (!PlatformOffsets(kind, *record, &why)) return node.Fail(why);
  return true;
}

bool ReadOutValue(const Node& node, const ArgShape& arg, OutValue* out) {
  switch (arg.kind) {
    case ArgKind::Int32Ref: {
      int32_t value = 0;
      if (!ReadInt32(node, &value)) return false;
      *out = OutValue::Integer(value);
      return true;
    }
    case ArgKind::Int64Ref: {
      int64_t value = 0;
      if (!ReadInt64(node, &value)) return false;
      *out = OutValue::Integer(value);
      return true;
    }
    case ArgKind::TextRef: {
      std::string text;
      if (!ReadCp936(node, &text)) return false;
      *out = OutValue::Text(std::move(text));
      return true;
    }
    case ArgKind::BytesRef: {
      std::string bytes;
      if (!ReadBytes(node, &bytes)) return false;
      *out = OutValue::Bytes(std::move(bytes));
      return true;
    }
    case ArgKind::Int64ArrayRef: {
      if (!Expect(node, node.value->is_array(), "an Array of integers")) return false;
      std::vector<int64_t> values(node.value->size());
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (!ReadInt64(node.Item(k), &values[k])) return false;
      }
      *out = OutValue::Int64Array(std::move(values));
      return true;
    }
    case ArgKind::RecordRef: {
      RecordValue record;
      if (!ReadRecord(node, arg.record, &record)) return false;
      *out = OutValue::Record(std::move(record));
      return true;
    }
    case ArgKind::RecordArrayRef: {
      if (!Expect(node, node.value->is_array(), "an Array of records")) return false;
      std::vector<RecordValue> records(node.value->size());
      for (std::size_t k = 0; k < records.size(); ++k) {
        if (!ReadRecord(node.Item(k), arg.record, &records[k])) return false;
      }
      *out = OutValue::Records(std::move(records));
      return true;
    }
    default:
      return node.Fail("this argument is not an address the host can store through");
  }
}

// The argument a store names: a role or "#n".
const ArgShape* StoreTarget(const HostFunction& row, const std::string& target, std::size_t* position) {
  if (!target.empty() && target[0] == '#') {
    std::size_t n = 0;
    for (char c : target.substr(1)) {
      if (c < '0' || c > '9' || n > 100) return nullptr;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n < 1 || n > row.count) return nullptr;
    *position = n;
    return &row.arguments[n - 1];
  }
  for (std::size_t k = 0; k < row.count; ++k) {
    if (row.arguments[k].role && target == row.arguments[k].role) {
      *position = k + 1;
      return &row.arguments[k];
    }
  }
  return nullptr;
}

// The members of one answer object (without "answer" and "once", which the caller handles).
bool ReadAnswerBody(const Node& node, const HostFunction& row, Answer* answer) {
  if (node.Has("result")) {
    Node result = node.Member("result");
    switch (row.result) {
      case ResultKind::None:
        return result.Fail("\"" + std::string(row.name) + "\" returns nothing");
      case ResultKind::Text: {
        TextField text;
        if (result.value->is_null()) return result.Fail("expected a String");
        if (!ReadTextField(result, &text)) return false;
        answer->text = *text;
        break;
      }
      case ResultKind::Bool: {
        bool value = false;
        if (!ReadBool(result, &value)) return false;
        answer->integer = value ? 1 : 0;
        break;
      }
      case ResultKind::Int32: {
        int32_t value = 0;
        if (!ReadInt32(result, &value)) return false;
        answer->integer = value;
        break;
      }
      case ResultKind::Int64:
      case ResultKind::Address: {
        int64_t value = 0;
        if (!ReadInt64(result, &value)) return false;
        answer->integer = value;
        break;
      }
    }
  }
  if (node.Has("store")) {
    Node stores = node.Member("store");
    if (!Expect(stores, stores.value->is_object(), "an Object naming the address arguments to store through")) {
      return false;
    }
    for (const auto& [target, ignored] : stores.value->items()) {
      Node item = stores.Member(target);
      std::size_t position = 0;
      const ArgShape* arg = StoreTarget(row, target, &position);
      if (arg == nullptr) {
        std::string roles;
        for (std::size_t k = 0; k < row.count; ++k) {
          ArgKind kind = row.arguments[k].kind;
          bool address = kind == ArgKind::Int32Ref || kind == ArgKind::Int64Ref || kind == ArgKind::TextRef ||
                         kind == ArgKind::BytesRef || kind == ArgKind::RecordRef ||
                         kind == ArgKind::RecordArrayRef || kind == ArgKind::Int64ArrayRef;
          if (address) {
            roles += (roles.empty() ? "" : ", ") +
                     (row.arguments[k].role ? std::string(row.arguments[k].role) : "#" + std::to_string(k + 1));
          }
        }
        return item.Fail("\"" + std::string(row.name) + "\" has no argument \"" + target + "\"" +
                         (roles.empty() ? std::string(" (it has no address arguments)")
                                        : " (its address arguments: " + roles + ")"));
      }
      OutValue value;
      if (!ReadOutValue(item, *arg, &value)) return false;
      answer->stores.emplace_back("#" + std::to_string(position), std::move(value));
    }
  }
  if (node.Has("progress")) {
    Node progress = node.Member("progress");
    if (!Expect(progress, progress.value->is_array(), "an Array of [received, total] pairs")) return false;
    bool hasRoutine = false;
    for (std::size_t k = 0; k < row.count; ++k) hasRoutine |= row.arguments[k].kind == ArgKind::Routine;
    if (!hasRoutine) return progress.Fail("\"" + std::string(row.name) + "\" takes no routine to report progress to");
    for (std::size_t k = 0; k < progress.value->size(); ++k) {
      Node pair = progress.Item(k);
      if (!Expect(pair, pair.value->is_array() && pair.value->size() == 2, "a [received, total] pair")) return false;
      int64_t received = 0, total = 0;
      if (!ReadInt64(pair.Item(0), &received) || !ReadInt64(pair.Item(1), &total)) return false;
      answer->progress.emplace_back(received, total);
    }
  }
  return true;
}

const HostFunction* RowOf(const Node& node, const std::string& api) {
  auto function = FindHostFunction(api);
  if (!function) {
    node.Fail("\"" + api + "\" is not a host API function (xingtang-host --list-api lists them)");
    return nullptr;
  }
  return &kHostFunctions[*function];
}

// "answers": {"name": {answer} or [{answer}, ...]}
bool ReadAnswers(const Node& node, std::vector<ScenarioAnswer>* answers) {
  if (!Expect(node, node.value->is_object(), "an Object of answers by API name")) return false;
  for (const auto& [api, ignored] : node.value->items()) {
    Node item = node.Member(api);
    const HostFunction* row = RowOf(item, api);
    if (row == nullptr) return false;
    bool list = item.value->is_array();
    std::size_t count = list ? item.value->size() : 1;
    for (std::size_t k = 0; k < count; ++k) {
      Node one = list ? item.Item(k) : item;
      if (!Expect(one, one.value->is_object(), "an answer: {\"result\": ..., \"store\": ..., \"progress\": ...}")) {
        return false;
      }
      if (!OnlyMembers(one, {"result", "store", "progress"})) return false;
      ScenarioAnswer answer{api, {}, list};
      if (!ReadAnswerBody(one, *row, &answer.answer)) return false;
      answers->push_back(std::move(answer));
    }
  }
  return true;
}

bool ReadHost(const Node& node, const std::string& folder, HostSettings* host) {
  if (!Expect(node, node.value->is_object(), "an Object")) return false;
  if (!OnlyMembers(node, {"bot", "dataDirectory", "pluginFileName", "leaveOut", "describeAs"})) return false;
  if (node.Has("bot") && !ReadInt64(node.Member("bot"), &host->botAccount)) return false;
  if (node.Has("dataDirectory")) {
    std::string directory;
    if (!ReadUtf8(node.Member("dataDirectory"), &directory)) return false;
    if (directory.empty()) return node.Member("dataDirectory").Fail("the data directory must not be empty");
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
      if (!ReadUtf8(list.Item(k), &api) || RowOf(list.Item(k), api) == nullptr) return false;
      host->leaveOut.push_back(std::move(api));
    }
  }
  if (node.Has("describeAs")) {
    Node values = node.Member("describeAs");
    if (!Expect(values, values.value->is_object(), "an Object of API name -> JSON value")) return false;
    for (const auto& [api, value] : values.value->items()) {
      if (RowOf(values.Member(api), api) == nullptr) return false;
      host->descriptionValues.emplace_back(api, value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
  return true;
}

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
  LineCounter counter;
  LineSax sax(&root, &counter, &context.lines);
  std::string owned(text);
  CountingIterator first(owned.data(), &counter), last(owned.data() + owned.size(), &counter);
  if (!Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true, true)) {
    int line = 1;
    std::size_t position = std::min(sax.errorPosition(), owned.size());
    for (std::size_t k = 0; k + 1 < position; ++k) line += owned[k] == '\n';
    std::string what = sax.errorMessage();
    auto colon = what.find(": ", what.find("parse error"));
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    return fail(context.file + ":" + std::to_string(line) + ": bad JSON: " + reason);
  }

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
      if (isEvent == isAnswer) {
        item.Fail("a step has either \"event\" (an event to deliver) or \"answer\" (an answer from here on)");
        return fail(context.error);
      }
      if (isEvent) {
        ScenarioEvent event;
        if (!ReadEvent(item, scenario->host, &event)) return fail(context.error);
        step.event = std::move(event);
      } else {
        if (!OnlyMembers(item, {"answer", "result", "store", "progress", "once"})) return fail(context.error);
        std::string api;
        if (!ReadUtf8(item.Member("answer"), &api)) return fail(context.error);
        const HostFunction* row = RowOf(item.Member("answer"), api);
        if (row == nullptr) return fail(context.error);
        ScenarioAnswer answer{api, {}, false};
        if (item.Has("once") && !ReadBool(item.Member("once"), &answer.queued)) return fail(context.error);
        if (!ReadAnswerBody(item, *row, &answer.answer)) return fail(context.error);
        step.answers.push_back(std::move(answer));
      }
      scenario->steps.push_back(std::move(step));
    }
  }
  return true;
}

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

ScenarioEvent MakeGroupMessage(int64_t sender, int64_t bot, int64_t group, std::string cp936Text) {
  ScenarioEvent event;
  event.kind = EventKind::GroupMessage;
  event.group.senderAccount = sender;
  event.group.botAccount = bot;
  event.group.groupNumber = group;
  event.group.messageContent = std::move(cp936Text);
  return event;
}

std::string_view EventName(EventKind kind) noexcept {
  switch (kind) {
    case EventKind::Enable: return "enable";
    case EventKind::Settings: return "settings";
    case EventKind::Disable: return "disable";
    case EventKind::GroupMessage: return "groupMessage";
    case EventKind::PrivateMessage: return "privateMessage";
    case EventKind::FrameworkEvent: return "frameworkEvent";
  }
  return "?";
}

}  // namespace xt::host
