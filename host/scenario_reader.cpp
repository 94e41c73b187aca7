/*
 * Turns JSON values into the numbers, texts and bytes of a scenario, checking type and range on
 * the way. The readers build on each other: the 32-bit reader on the 64-bit one, the code page 936
 * reader on the UTF-8 one, and the field readers on those and on DecodeHex. A failing reader
 * returns false after Fail has stored the message in the shared context, so callers just pass the
 * false on. A later Fail replaces an earlier message.
 */
#include "host/scenario_reader.h"

#include <cstring>

#include "host/json_names.h"
#include "host/text_convert.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace xt::host::scenario {

// The message is built only when `ok` is false, and the result is then false, so a reader can
// return straight away.
bool Expect(const Node& node, bool ok, const char* what) {
  return ok || node.Fail(std::string("expected ") + what + ", found " + JsonTypeName(*node.value));
}

// Stops at the first unknown member. An empty object passes, so callers that need a member must
// check for it themselves.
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
  // The library keeps non-negative integers as unsigned, and get<int64_t> would wrap a large one:
  // 9223372036854775808 would come out negative. The range is therefore checked first.
  if (node.value->is_number_unsigned() && node.value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    return node.Fail("the number does not fit in a signed 64-bit integer");
  }
  // A number written with a fraction, such as 1.0, is a float to the library and is refused.
  if (!Expect(node, node.value->is_number_integer(), "an integer")) return false;
  *out = node.value->get<int64_t>();
  return true;
}

bool ReadInt32(const Node& node, int32_t* out) {
  int64_t value = 0;
  if (!ReadInt64(node, &value)) return false;
  // For example, 2147483648 passes ReadInt64 but is refused here, and *out stays as it was.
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
  // *out has already been overwritten with the lossy text at this point, so a caller must not use
  // it after a failure.
  if (!lossless) return node.Fail("the text holds a character that code page 936 cannot represent");
  return true;
}

namespace {

bool DecodeHex(const Node& node, std::string_view hex, std::string* out) {
  // The even length also guarantees that hex[k + 1] exists in the loop below. An empty string is
  // accepted and gives no bytes.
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
    // The message quotes the bad pair: "4aZ1" decodes 4a first and then fails on "Z1", with the
    // first byte already in *out.
    if (high < 0 || low < 0) return node.Fail("\"" + std::string(hex.substr(k, 2)) + "\" is not a hex byte");
    *out += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

// A leading slash of either kind or a colon in second place, as in "C:\x", counts as absolute.
// Otherwise the folder is simply put in front, which is why it must end with a separator or be
// empty.
std::string Resolve(const Context& context, const std::string& path) {
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
  return absolute ? path : context.folder + path;
}

bool ReadBytes(const Node& node, std::string* out) {
  if (node.value->is_string()) return ReadCp936(node, out);
  if (!Expect(node, node.value->is_object(), "a String, {\"hex\": ...} or {\"file\": ...}")) return false;
  if (!OnlyMembers(node, {"hex", "file"})) return false;
  // With other names already refused, a size of one means exactly one of the two, so without "hex"
  // the member must be "file".
  if (node.value->size() != 1) return node.Fail("give exactly one of \"hex\" and \"file\"");
  if (node.Has("hex")) {
    std::string hex;
    return ReadUtf8(node.Member("hex"), &hex) && DecodeHex(node.Member("hex"), hex, out);
  }
  std::string path;
  if (!ReadUtf8(node.Member("file"), &path)) return false;
  std::string resolved = Resolve(*node.context, path);
  Bytes content;
  // The path is converted to code page 936 for the file call, while the message keeps it in UTF-8.
  if (!platform::ReadWholeFile(Utf8ToCp936(resolved), &content)) {
    return node.Member("file").Fail("cannot read the file " + resolved);
  }
  out->assign(content.view());
  return true;
}

bool ReadTextField(const Node& node, TextField* out) {
  // Null leaves the field without a value, which is different from an empty String.
  if (node.value->is_null()) {
    out->reset();
    return true;
  }
  std::string text;
  if (node.value->is_object()) {
    // This message replaces the one OnlyMembers stored, so an object with "file", which a Text
    // does not take, gets the general hint.
    if (!OnlyMembers(node, {"hex"}) || !node.Has("hex")) return node.Fail("expected {\"hex\": \"...\"}");
    std::string hex;
    if (!ReadUtf8(node.Member("hex"), &hex) || !DecodeHex(node.Member("hex"), hex, &text)) return false;
    // A Text ends at its first zero byte, so hex such as "410042" would lose its last byte when
    // read back.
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
  // Reading into a local first leaves *out unchanged when the value is refused.
  if (!ReadBytes(node, &bytes)) return false;
  *out = std::move(bytes);
  return true;
}

bool ReadPlain(const Node& node, unsigned char* out, std::size_t n) {
  std::string hex, bytes;
  if (!ReadUtf8(node, &hex) || !DecodeHex(node, hex, &bytes)) return false;
  // The length must match before the copy, which always takes n bytes: for n = 4 the String needs
  // 8 digits.
  if (bytes.size() != n) {
    return node.Fail("expected exactly " + std::to_string(n) + " bytes (" + std::to_string(2 * n) +
                     " hex digits), found " + std::to_string(bytes.size()));
  }
  std::memcpy(out, bytes.data(), n);
  return true;
}

}  // namespace xt::host::scenario
