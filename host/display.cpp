/*
 * Renders recorded calls and the table of host functions as text, JSON or Markdown. DescribeCall
 * and CallAsJsonLine run side by side: the first builds on DescribeArgument, DescribeResult and
 * DescribeValue, the second on ArgumentJson and ValueJson, so a new argument or value kind needs a
 * case in both. Text arrives in code page 936 and leaves as UTF-8, and text flagged kSecret is
 * shown by its length only. Nothing here keeps state between calls.
 */
#include "host/display.h"

#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/text_convert.h"

namespace xt::host {

namespace {

using Json = nlohmann::ordered_json;

// Printed in place of the plugin key in both forms of a call; whether the key was null, and in
// JSON whether it matched, is told separately.
constexpr std::string_view kMaskedKey = "***";

// substr cuts the length to what is there, so input shorter than the prefix compares unequal and
// is not read past its end.
bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

std::string Hex(uintptr_t value) {
  // Room for "0x", two digits per byte and the terminator: 19 characters for an 8-byte address.
  char text[2 + 2 * sizeof value + 1];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, value);
  return text;
}

std::string Real(double value) {
  char text[40];
  // 17 significant digits are enough to read the same double back; the price is that 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Secret(std::size_t n) { return "<secret, " + std::to_string(n) + " bytes>"; }

std::string BytesSummary(std::string_view bytes) {
  if (bytes.empty()) return "<empty>";
  std::string summary = "<" + std::to_string(bytes.size()) + " bytes";
  std::string_view type = SniffMediaType(bytes);
  if (!type.empty()) {
    summary += ", ";
    summary += type;
  }
  return summary + ">";
}

bool IsSecret(const ArgShape& shape) { return (shape.flags & kSecret) != 0; }

// Positions count from 1, so position 1 is arguments[0]. Position 0 or one past the last argument
// gives a null pointer, which callers must test. The result points into the call and must not
// outlive it.
const ArgShape* ShapeAt(const RecordedCall& call, std::size_t position) {
  return position >= 1 && position <= call.arguments.size() ? &call.arguments[position - 1].shape : nullptr;
}

std::string Name(const RecordedArgument& arg) {
  return arg.shape.role ? std::string(arg.shape.role) : std::string(KindName(arg.shape.kind));
}

std::string DescribeValue(const OutValue& value, bool secret) {
  switch (value.form) {
    case OutValue::Form::Integer:
      return std::to_string(value.integer);
    case OutValue::Form::Text:
      return secret ? Secret(value.bytes.size()) : QuoteText(value.bytes);
    case OutValue::Form::Bytes:
      return secret ? Secret(value.bytes.size()) : BytesSummary(value.bytes);
    case OutValue::Form::Int64Array: {
      std::string list = "[";
      for (std::size_t k = 0; k < value.int64s.size(); ++k) list += (k ? ", " : "") + std::to_string(value.int64s[k]);
      return list + "]";
    }
    case OutValue::Form::Record:
      // Relies on a Record value holding at least one record, since front() on an empty vector is
      // undefined.
      return "a record of " + std::to_string(value.records.front().fields.size()) + " fields";
    case OutValue::Form::RecordArray:
      return "[" + std::to_string(value.records.size()) + " records]";
  }
  return "?";
}

std::string DescribeArgument(const RecordedArgument& arg) {
  bool secret = IsSecret(arg.shape);
  switch (arg.shape.kind) {
    case ArgKind::Int32:
    case ArgKind::Int64:
      return std::to_string(arg.integer);
    case ArgKind::Bool:
      // A flag other than 0 or 1 keeps its number: 7 prints as true(7), so an odd value from the
      // plugin stays visible.
      return arg.integer == 0 ? "false" : arg.integer == 1 ? "true" : "true(" + std::to_string(arg.integer) + ")";
    case ArgKind::Double:
      return Real(arg.real);
    case ArgKind::Text:
      // Null is tested before the secret flag, so a secret argument that was null still reads as
      // null and not as a length.
      if (arg.null) return "null";
      return secret ? Secret(arg.bytes.size()) : QuoteText(arg.bytes);
    case ArgKind::Bytes:
      // For a malformed block the claimed length and the address are shown, and the recorded bytes
      // are left alone.
      if (arg.malformed) return "<malformed: " + std::to_string(arg.integer) + " bytes at " + Hex(arg.address) + ">";
      return secret ? Secret(arg.bytes.size()) : BytesSummary(arg.bytes);
    case ArgKind::Routine:
      return arg.address == 0 ? "0" : "routine@" + Hex(arg.address);
    default:
      break;
  }
  // Address arguments: the variable's address and what it held.
  if (arg.null) return "@0";
  // Two levels can be null here. "@0" above means no variable was passed; "@0x1000(null)" means
  // the variable at 0x1000 held a null pointer.
  std::string held;
  switch (arg.shape.kind) {
    case ArgKind::Int32Ref:
    case ArgKind::Int64Ref:
      held = std::to_string(arg.referenced);
      break;
    case ArgKind::TextRef:
      held = arg.pointee == 0 ? "null" : secret ? Secret(arg.bytes.size()) : QuoteText(arg.bytes);
      break;
    case ArgKind::BytesRef:
      held = arg.pointee == 0 ? "null" : arg.malformed ? "malformed" : secret ? Secret(arg.bytes.size()) : BytesSummary(arg.bytes);
      break;
    case ArgKind::RecordRef:
      held = arg.pointee == 0 ? "null" : "record@" + Hex(arg.pointee);
      break;
    case ArgKind::RecordArrayRef:
      held = arg.pointee == 0 ? "null" : arg.malformed ? "malformed" : std::to_string(arg.elements) + " records";
      break;
    case ArgKind::Int64ArrayRef: {
      if (arg.pointee == 0 || arg.malformed) {
        held = arg.pointee == 0 ? "null" : "malformed";
        break;
      }
      // Wrapped in an OutValue only to share the list format, such as [1, 2]. The array form
      // ignores the secret flag, so false has no effect.
      OutValue list = OutValue::Int64Array(arg.int64s);
      held = DescribeValue(list, false);
      break;
    }
    default:
      break;
  }
  return "@" + Hex(arg.address) + "(" + held + ")";
}

std::string DescribeResult(const RecordedCall& call) {
  // The range test must come first: an index at or above kHostFunctionCount has no row in the
  // table, and its result counts as not secret.
  bool secret = call.function < kHostFunctionCount && (kHostFunctions[call.function].resultFlags & kSecret);
  switch (call.result) {
    case ResultKind::None:
      return "";
    case ResultKind::Text:
      return secret ? Secret(call.resultText.size()) : QuoteText(call.resultText);
    case ResultKind::Bool:
      return call.resultInteger ? "true" : "false";
    case ResultKind::Int32:
    case ResultKind::Int64:
      return std::to_string(call.resultInteger);
    case ResultKind::Address:
      return call.resultInteger == 0 ? "0" : Hex(static_cast<uintptr_t>(call.resultInteger));
  }
  return "";
}

Json ValueJson(const OutValue& value, bool secret) {
  switch (value.form) {
    case OutValue::Form::Integer:
      return value.integer;
    case OutValue::Form::Text:
      return secret ? Json(Secret(value.bytes.size())) : Json(Cp936ToUtf8(value.bytes));
    case OutValue::Form::Bytes:
      // A secret block keeps its length but gets an empty type, since the type is derived from its
      // content.
      return {{"length", value.bytes.size()}, {"type", secret ? "" : SniffMediaType(value.bytes)}};
    case OutValue::Form::Int64Array:
      return value.int64s;
    case OutValue::Form::Record:
      return {{"record", true}, {"fields", value.records.front().fields.size()}};
    case OutValue::Form::RecordArray:
      return {{"records", value.records.size()}};
  }
  return nullptr;
}

Json ArgumentJson(const RecordedArgument& arg) {
  bool secret = IsSecret(arg.shape);
  Json json = {{"position", arg.position}, {"kind", KindLabel(arg.shape)}, {"width", arg.width}};
  if (arg.shape.role) json["role"] = arg.shape.role;
  if (secret) json["secret"] = true;
  switch (arg.shape.kind) {
    case ArgKind::Int32:
    case ArgKind::Int64:
      json["value"] = arg.integer;
      break;
    case ArgKind::Bool:
      json["value"] = arg.integer != 0;
      // "value" is reduced to true or false; the number itself is added only if it is neither 0
      // nor 1, so 7 gives value true and raw 7.
      if (arg.integer != 0 && arg.integer != 1) json["raw"] = arg.integer;
      break;
    case ArgKind::Double:
      // JSON has no infinity or NaN; the library writes such a double as null.
      json["value"] = arg.real;
      break;
    case ArgKind::Text:
      json["address"] = arg.address;
      if (arg.null) {
        json["value"] = nullptr;
      } else {
        json["value"] = secret ? Secret(arg.bytes.size()) : Cp936ToUtf8(arg.bytes);
      }
      break;
    case ArgKind::Bytes:
      json["address"] = arg.address;
      // The length comes from the recorded number and not from bytes.size(), so a malformed block
      // still shows the length it claimed.
      json["length"] = arg.integer;
      if (arg.malformed) json["malformed"] = true;
      if (!secret && !arg.bytes.empty()) json["type"] = SniffMediaType(arg.bytes);
      break;
    case ArgKind::Routine:
      json["address"] = arg.address;
      break;
    default:
      json["address"] = arg.address;
      // Leaves only the switch: the object is still returned, with its address but neither "held"
      // nor "pointee".
      if (arg.null) break;
      // These variables hold the number itself, so there is no pointee to report.
      if (arg.shape.kind == ArgKind::Int32Ref || arg.shape.kind == ArgKind::Int64Ref) {
        json["held"] = arg.referenced;
        break;
      }
      json["pointee"] = arg.pointee;
      if (arg.malformed) json["malformed"] = true;
      // A null pointee is already written as 0 at this point, and the keys about its content are
      // left out.
      if (arg.pointee == 0) break;
      if (arg.shape.kind == ArgKind::TextRef) {
        json["held"] = secret ? Secret(arg.bytes.size()) : Cp936ToUtf8(arg.bytes);
      } else if (arg.shape.kind == ArgKind::BytesRef) {
        json["heldLength"] = arg.bytes.size();
      } else if (arg.shape.kind == ArgKind::RecordArrayRef) {
        json["elements"] = arg.elements;
      } else if (arg.shape.kind == ArgKind::Int64ArrayRef) {
        json["held"] = arg.int64s;
      }
      break;
  }
  return json;
}

}  // namespace

std::string_view SniffMediaType(std::string_view bytes) noexcept {
  // The prefixes turn into string views that end at the first zero byte. None of those used here
  // contains one; a signature that does would need an explicit length.
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return "PNG image";
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return "JPEG image";
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "GIF image";
  if (StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "WebP image";
  if (StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WAVE") return "WAV audio";
  // Two letters can also begin ordinary text, so more than 14 bytes, the size of a BMP file
  // header, are asked for as well.
  if (StartsWith(bytes, "BM") && bytes.size() > 14) return "BMP image";
  if (StartsWith(bytes, "#!SILK") || StartsWith(bytes, "\x02#!SILK")) return "silk voice";
  if (StartsWith(bytes, "#!AMR")) return "AMR voice";
  // Without an ID3 tag an MP3 starts with a frame sync of eleven set bits: FF FB passes, as FB &
  // E0 is E0. The JPEG start FF D8 does not, as D8 & E0 is C0.
  if (StartsWith(bytes, "ID3") || (bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                   (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0)) {
    return "MP3 audio";
  }
  if (StartsWith(bytes, "OggS")) return "Ogg audio";
  if (bytes.substr(4, 4) == "ftyp") return "MP4 video";
  return "";
}

// Compares the exact labels SniffMediaType returns. A label changed there and not here falls
// through to ".bin".
std::string_view MediaExtension(std::string_view bytes) noexcept {
  std::string_view type = SniffMediaType(bytes);
  if (type == "PNG image") return ".png";
  if (type == "JPEG image") return ".jpg";
  if (type == "GIF image") return ".gif";
  if (type == "WebP image") return ".webp";
  if (type == "WAV audio") return ".wav";
  if (type == "BMP image") return ".bmp";
  if (type == "silk voice") return ".silk";
  if (type == "AMR voice") return ".amr";
  if (type == "MP3 audio") return ".mp3";
  if (type == "Ogg audio") return ".ogg";
  if (type == "MP4 video") return ".mp4";
  return ".bin";
}

std::string QuoteText(std::string_view cp936) {
  // Converting before escaping matters: in code page 936 the second byte of a character can equal
  // a backslash, while in UTF-8 the bytes of a multi-byte character are all 0x80 or above and
  // cannot be mistaken for one.
  std::string utf8 = Cp936ToUtf8(cp936);
  std::string quoted = "\"";
  for (char c : utf8) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below.
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      // Backslash, x, two digits and the terminator: the byte 0x1F becomes \x1F.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Gives a line of the form name(key=***, role=value) -> result; stored role=value; note: text. The
// parts after the closing parenthesis appear only if the call has them.
std::string DescribeCall(const RecordedCall& call) {
  std::string line = call.apiName + "(";
  // An operation on a text code parser is identified by its object and not by a key, so the line
  // starts over with the object's address.
  bool plainObjectCall = call.function == kTextCodeParserOperation;
  if (plainObjectCall) {
    line = call.apiName + "@" + Hex(call.object) + "(";
  } else {
    line += "key=";
    line += kMaskedKey;
    if (call.keyNull) line += "(null)";
    if (!call.arguments.empty()) line += ", ";
  }
  for (std::size_t k = 0; k < call.arguments.size(); ++k) {
    if (k) line += ", ";
    line += Name(call.arguments[k]) + "=" + DescribeArgument(call.arguments[k]);
  }
  line += ")";
  if (call.result != ResultKind::None) line += " -> " + DescribeResult(call);
  if (!call.stored.empty()) {
    line += "; stored ";
    for (std::size_t k = 0; k < call.stored.size(); ++k) {
      const auto& [position, value] = call.stored[k];
      // The shape supplies both the name and the secret flag. Without a role the position stands
      // in, as in #3=; without a shape the value also counts as not secret.
      const ArgShape* shape = ShapeAt(call, position);
      if (k) line += ", ";
      line += (shape && shape->role ? std::string(shape->role) : "#" + std::to_string(position)) + "=" +
              DescribeValue(value, shape && IsSecret(*shape));
    }
  }
  for (const std::string& note : call.notes) line += "; note: " + note;
  return line;
}

std::string CallAsJsonLine(const RecordedCall& call) {
  Json json = {{"type", "call"}, {"sequence", call.sequence}, {"api", call.apiName}};
  if (call.function == kTextCodeParserOperation) {
    json["object"] = call.object;
  } else {
    // A null key becomes JSON null and any other the mask, so a reader can tell the two apart
    // without seeing the key.
    json["key"] = call.keyNull ? Json(nullptr) : Json(kMaskedKey);
    json["keyMatches"] = call.keyMatches;
  }
  Json arguments = Json::array();
  for (const RecordedArgument& arg : call.arguments) arguments.push_back(ArgumentJson(arg));
  json["arguments"] = std::move(arguments);
  Json result = {{"kind", ResultKindName(call.result)}};
  bool secret = call.function < kHostFunctionCount && (kHostFunctions[call.function].resultFlags & kSecret);
  switch (call.result) {
    case ResultKind::None:
      break;
    case ResultKind::Text:
      result["value"] = secret ? Secret(call.resultText.size()) : Cp936ToUtf8(call.resultText);
      break;
    case ResultKind::Bool:
      result["value"] = call.resultInteger != 0;
      break;
    // Covers the integers and the address. An address is a plain number here, where DescribeResult
    // prints it in hexadecimal.
    default:
      result["value"] = call.resultInteger;
      break;
  }
  json["result"] = std::move(result);
  json["scripted"] = call.scripted;
  // "stored" and "notes" are left out when empty, so a reader must not expect them in each line.
  if (!call.stored.empty()) {
    Json stored = Json::array();
    for (const auto& [position, value] : call.stored) {
      const ArgShape* shape = ShapeAt(call, position);
      stored.push_back({{"position", position}, {"value", ValueJson(value, shape && IsSecret(*shape))}});
    }
    json["stored"] = std::move(stored);
  }
  if (!call.notes.empty()) json["notes"] = call.notes;
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Joins the arguments as "role kind opt. (secret)" with semicolons between them; the role and the
// two marks appear only where the table has them.
std::string DescribeArguments(const HostFunction& function) {
  if (function.count == 0) return "none";
  std::string text;
  for (std::size_t k = 0; k < function.count; ++k) {
    const ArgShape& arg = function.arguments[k];
    if (k) text += "; ";
    if (arg.role) {
      text += arg.role;
      text += ' ';
    }
    text += KindLabel(arg);
    if (arg.flags & kOptional) text += " opt.";
    if (arg.flags & kSecret) text += " (secret)";
  }
  return text;
}

std::string WireTableMarkdown() {
  std::string table =
      "| # | API name | arguments after the PluginKey | result | i686 stack bytes | family |\n"
      "|---|---|---|---|---|---|\n";
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    const HostFunction& function = kHostFunctions[f];
    // Starts at 4 for the PluginKey, a pointer on i686, which the table does not list as an
    // argument. Two arguments of widths 4 and 8 would give 4 + 4 + 8 = 16.
    std::size_t stack = 4;
    for (std::size_t k = 0; k < function.count; ++k) stack += I686WireWidth(function.arguments[k].kind);
    std::string result(ResultKindName(function.result));
    if (function.resultFlags & kSecret) result += " (secret)";
    // The first column is the index into kHostFunctions, the same number a RecordedCall carries in
    // function.
    table += "| " + std::to_string(f) + " | " + function.name + " | " + DescribeArguments(function) + " | " + result +
             " | " + std::to_string(stack) + " | " + std::string(FamilyName(function.family)) + " |\n";
  }
  return table;
}

std::string UnaskedFunctionsMarkdown() {
  std::string list;
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    // Keeps table order and picks only the functions marked as needing no permission; with none of
    // them the result is a bare line break.
    if (kHostFunctions[f].permission != Permission::NotNeeded) continue;
    list += (list.empty() ? "" : ", ") + std::string("`") + kHostFunctions[f].name + "`";
  }
  return list + "\n";
}

// One line per function in table order, without index, stack size or family. Unlike the Markdown
// table it does not mark a secret result, though secret arguments are still marked.
std::string WireTableText() {
  std::string text;
  for (std::size_t f = 0; f < kHostFunctionCount; ++f) {
    const HostFunction& function = kHostFunctions[f];
    text += std::string(function.name) + " (" + DescribeArguments(function) + ") -> " +
            std::string(ResultKindName(function.result)) + "\n";
  }
  return text;
}

}  // namespace xt::host
