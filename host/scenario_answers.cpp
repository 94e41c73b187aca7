// Reading the answers of a scenario: results, the values stored through address arguments (records and arrays
// among them), and the progress a download routine is told, each checked against the wire table's row.
#include <string>
#include <utility>
#include <vector>

#include "host/record_layout.h"
#include "host/scenario_reader.h"
#include "host/wire_table.h"

namespace xt::host::scenario {

namespace {

// Reads one record description into *record, appending the fields in file order. Both members are
// optional: {} leaves the size at 0 and the field list empty, which stands for a record just large
// enough for the kind's known fields.
bool ReadRecord(const Node& node, RecordKind kind, RecordValue* record) {
  if (!Expect(node, node.value->is_object(), "a record: {\"size\": ..., \"fields\": [...]}")) return false;
  if (!OnlyMembers(node, {"size", "fields"})) return false;
  if (node.Has("size")) {
    int32_t size = 0;
    if (!ReadInt32(node.Member("size"), &size)) return false;
    // Zero is refused because RecordValue uses it for "no size given"; a scenario gets that
    // meaning by leaving "size" out.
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
      // The names are already limited and "offset" is known to be there, so a count of two means
      // the offset plus exactly one value. The last else below relies on this when it takes
      // "texts" for granted.
      if (item.value->size() != 2) return item.Fail("give the offset and exactly one of text, int32, int64, texts");
      RecordField field;
      int32_t offset = 0;
      if (!ReadInt32(item.Member("offset"), &offset)) return false;
      // The same rule holds for every field kind, so an int64 may start at 12, while 6 is refused
      // for all.
      if (offset < 0 || offset % 4 != 0) return item.Member("offset").Fail("an offset is a non-negative multiple of 4");
      field.i686Offset = static_cast<uint32_t>(offset);
      if (item.Has("text")) {
        field.kind = FieldKind::Text;
        if (!ReadCp936(item.Member("text"), &field.text)) return false;
      } else if (item.Has("int32")) {
        field.kind = FieldKind::Int32;
        int32_t value = 0;
        if (!ReadInt32(item.Member("int32"), &value)) return false;
        // Widening keeps the sign: -1 is held as a 64-bit -1, whose low 32 bits are the value to
        // store.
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
  // A trial layout whose result is dropped: it makes an overlap or a field beyond the size fail
  // here, tied to this record's place in the scenario, instead of later when the record is built.
  std::string why;
  if (!PlatformOffsets(kind, *record, &why)) return node.Fail(why);
  return true;
}

// Reads the value for one address argument. The argument's kind, not the JSON, decides which form
// is expected. *out is assigned only after the whole value was read, so a failure leaves it
// unchanged.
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
      // Sized up front so that each integer is read into its place; an empty Array gives an empty
      // vector.
      std::vector<int64_t> values(node.value->size());
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (!ReadInt64(node.Item(k), &values[k])) return false;
      }
      *out = OutValue::Int64Array(std::move(values));
      return true;
    }
    case ArgKind::RecordRef: {
      RecordValue record;
      // The argument's record kind selects the known fields that the given ones are checked
      // against.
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
    // StoreTarget matches an argument of whatever kind, so one that cannot be stored through is
    // turned away here.
    default:
      return node.Fail("this argument is not an address the host can store through");
  }
}

// The argument a store names: a role or "#n".
const ArgShape* StoreTarget(const HostFunction& row, const std::string& target, std::size_t* position) {
  // Positions count from 1: "#2" selects arguments[1] and reports position 2. A target that starts
  // with "#" is not tried as a role, and "#" alone leaves n at 0, which the range check refuses.
  if (!target.empty() && target[0] == '#') {
    std::size_t n = 0;
    for (char c : target.substr(1)) {
      // The bound on n is tested before the next digit is added, so n cannot pass 1009 and a long
      // digit string cannot overflow it: "#1010" stops at its fourth digit, with n at 101.
      if (c < '0' || c > '9' || n > 100) return nullptr;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n < 1 || n > row.count) return nullptr;
    *position = n;
    return &row.arguments[n - 1];
  }
  for (std::size_t k = 0; k < row.count; ++k) {
    // An argument may have no role, and comparing a string with a null pointer is undefined, so
    // the pointer is tested first. The first matching role wins.
    if (row.arguments[k].role && target == row.arguments[k].role) {
      *position = k + 1;
      return &row.arguments[k];
    }
  }
  return nullptr;
}

}  // namespace

// Fills *answer from "result", "store" and "progress", each optional; without a "result" the
// answer keeps its initial one. Other members are not looked at here, so callers run OnlyMembers
// first, each with its own list of names. On failure *answer may be partly filled.
bool ReadAnswerBody(const Node& node, const HostFunction& row, Answer* answer) {
  if (node.Has("result")) {
    Node result = node.Member("result");
    switch (row.result) {
      case ResultKind::None:
        return result.Fail("\"" + std::string(row.name) + "\" returns nothing");
      case ResultKind::Text: {
        TextField text;
        // A record's Text may be null, but a result may not: refusing null first ensures that
        // *text below has a value to read.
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
        // Gathers the arguments that could have been named, for the message only: each by its
        // role, or as "#n" where it has none, such as "#1, #3".
        std::string roles;
        for (std::size_t k = 0; k < row.count; ++k) {
          ArgKind kind = row.arguments[k].kind;
          // These are the kinds ReadOutValue has a case for. A kind added there has to be added
          // here too, or the message will not offer it.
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
      // Stored under the position even when the scenario gave a role, so both spellings lead to
      // the same key: the role of the second argument becomes "#2".
      answer->stores.emplace_back("#" + std::to_string(position), std::move(value));
    }
  }
  if (node.Has("progress")) {
    Node progress = node.Member("progress");
    if (!Expect(progress, progress.value->is_array(), "an Array of [received, total] pairs")) return false;
    // Tested before the pairs are read, so even an empty list is refused for a function that takes
    // no routine.
    bool hasRoutine = false;
    for (std::size_t k = 0; k < row.count; ++k) hasRoutine |= row.arguments[k].kind == ArgKind::Routine;
    if (!hasRoutine) return progress.Fail("\"" + std::string(row.name) + "\" takes no routine to report progress to");
    for (std::size_t k = 0; k < progress.value->size(); ++k) {
      Node pair = progress.Item(k);
      // The length test guards Item(0) and Item(1) below. The two numbers are not compared with
      // each other, so [50, 20] is accepted as it stands.
      if (!Expect(pair, pair.value->is_array() && pair.value->size() == 2, "a [received, total] pair")) return false;
      int64_t received = 0, total = 0;
      if (!ReadInt64(pair.Item(0), &received) || !ReadInt64(pair.Item(1), &total)) return false;
      answer->progress.emplace_back(received, total);
    }
  }
  return true;
}

// Finds the wire table's row for an API name. Null means the error has already been recorded at
// the node, so callers only have to stop. The row belongs to kHostFunctions and must not be
// released.
const HostFunction* RowOf(const Node& node, const std::string& api) {
  auto function = FindHostFunction(api);
  if (!function) {
    node.Fail("\"" + api + "\" is not a host API function (xingtang-host --list-api lists them)");
    return nullptr;
  }
  return &kHostFunctions[*function];
}

// Reads the answers by API name. An Object gives one standing answer; an Array gives one-time
// answers in list order, so a list of two adds two queued entries and an empty list adds none.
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
      // The list flag becomes the answer's queued flag, so a list with a single element is still
      // used once, unlike the same Object without brackets.
      ScenarioAnswer answer{api, {}, list};
      if (!ReadAnswerBody(one, *row, &answer.answer)) return false;
      answers->push_back(std::move(answer));
    }
  }
  return true;
}

}  // namespace xt::host::scenario
