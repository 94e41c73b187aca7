/*
 * Lays a scenario event out as the raw record a plugin receives, and turns such a record back into
 * readable log text. The constructor expands the event table into one switch case per event kind,
 * writes the fields at their offsets and finally takes a snapshot, against which Changed later
 * compares the memory. Fields walks the same layout through the run-time table of EventTypes, and
 * DescribeFields formats what it returns. EventSummary works from the scenario event alone and
 * needs no record.
 */
#include "host/host_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "contract/host_contract.h"
#include "host/display.h"

namespace xt::host {

namespace {

// The overload taken, and so the number of bytes written, follows from the type of the event's
// member: 8 here, 4 below. memcpy makes no demand on the alignment of the target.
void PutInteger(unsigned char* at, int64_t value) { std::memcpy(at, &value, sizeof value); }
void PutInteger(unsigned char* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

HostRecord::HostRecord(const ScenarioEvent& event) {
  // Each field of the record's table is written at its offset: numbers as they are, plain bytes copied, Texts and
  // Bytes as pointers to copies the HostRecord keeps.
#define XT_HOST_PUT_INT64(at, value) PutInteger(at, value)
#define XT_HOST_PUT_INT32(at, value) PutInteger(at, value)
#define XT_HOST_PUT_TEXT(at, value) PutText(at, value)
#define XT_HOST_PUT_BYTES(at, value) PutBytes(at, value)
// The member has to be a built-in array: sizeof then covers the whole run, where a pointer would
// give only its own size.
#define XT_HOST_PUT_PLAIN(at, value) std::memcpy(at, value, sizeof value)
// The kind from the field table is pasted into the name of one of the writers above, so a new kind
// needs a writer of its own here.
#define XT_HOST_PUT(member, kind, name, width, i686, x64) \
  XT_HOST_PUT_##kind(record_.data() + offsetof(RecordType, name), event.member.name);
#define XT_HOST_BUILD(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  case EventKind::Name: {                                                            \
    using RecordType = Record;                                                       \
    record_.assign(sizeof(RecordType), 0);                                           \
    FIELDS(XT_HOST_PUT, name)                                                        \
    break;                                                                           \
  }
// An event without a record leaves record_ empty, which is what address() and Fields() test for.
#define XT_HOST_NO_BUILD(Name, name, Registration, key) \
  case EventKind::Name:                                 \
    break;
  switch (event.kind) { XT_EVENT_TABLE(XT_HOST_BUILD, XT_HOST_NO_BUILD) }
  // Fields uses this number as an index into EventTypes(), so that table must stay in the order of
  // the EventKind values.
  kindIndex_ = static_cast<std::size_t>(event.kind);
  // This must stay the last step: anything written to the record after it would count as a change
  // by the plugin.
  snapshot_ = Snapshot();
}

// An absent text becomes a null pointer, an empty one a pointer to a lone terminator. Each string
// sits behind a unique_ptr because a short string keeps its characters inside the object: if
// texts_ held the strings directly, its growth would move them and leave earlier pointers in the
// record dangling.
void HostRecord::PutText(unsigned char* at, const TextField& text) {
  const char* pointer = nullptr;
  if (text) {
    texts_.push_back(std::make_unique<std::string>(*text));
    pointer = texts_.back()->c_str();
  }
  std::memcpy(at, &pointer, sizeof pointer);
}

void HostRecord::PutBytes(unsigned char* at, const std::optional<std::string>& bytes) {
  const XtBytesBlock* pointer = nullptr;
  if (bytes) {
    auto block = std::make_unique<std::vector<unsigned char>>(sizeof(XtBytesBlock) + bytes->size());
    XtBytesBlock header{1, static_cast<int32_t>(bytes->size())};
    std::memcpy(block->data(), &header, sizeof header);
    if (!bytes->empty()) std::memcpy(block->data() + sizeof header, bytes->data(), bytes->size());
    blocks_.push_back(std::move(block));
    pointer = reinterpret_cast<const XtBytesBlock*>(blocks_.back()->data());
  }
  std::memcpy(at, &pointer, sizeof pointer);
}

std::string HostRecord::Snapshot() const {
  std::string all(record_.begin(), record_.end());
  // The extra byte is the terminator, so overwriting it is noticed too. The host does not resize
  // the parts after construction, so they can be joined without separators.
  for (const auto& text : texts_) all += std::string(text->c_str(), text->size() + 1);
  for (const auto& block : blocks_) all.append(block->begin(), block->end());
  return all;
}

// Reads the live record and follows the pointers stored in it, so the values are those built only
// as long as nobody has written to the record.
std::vector<HostRecord::Field> HostRecord::Fields() const {
  std::vector<Field> fields;
  if (record_.empty()) return fields;
  const EventType& type = EventTypes()[kindIndex_];
  for (const EventField& field : type.fields) {
    Field value;
    // This points into the event table instead of copying the entry, so a Field is usable only
    // while that table exists.
    value.field = &field;
    const unsigned char* at = record_.data() + field.offset;
    switch (field.kind) {
      case EventFieldKind::Int64: {
        int64_t number = 0;
        std::memcpy(&number, at, sizeof number);
        value.integer = number;
        break;
      }
      case EventFieldKind::Int32: {
        int32_t number = 0;
        std::memcpy(&number, at, sizeof number);
        value.integer = number;
        break;
      }
      case EventFieldKind::Text: {
        const char* text = nullptr;
        std::memcpy(&text, at, sizeof text);
        value.null = text == nullptr;
        // The copy ends at the first zero byte, as it does for a plugin reading the text.
        if (text) value.bytes = text;
        break;
      }
      case EventFieldKind::Bytes: {
        const XtBytesBlock* block = nullptr;
        std::memcpy(&block, at, sizeof block);
        value.null = block == nullptr;
        if (block) value.bytes.assign(reinterpret_cast<const char*>(block + 1), static_cast<std::size_t>(block->length));
        break;
      }
      case EventFieldKind::Plain:
        value.bytes.assign(reinterpret_cast<const char*>(at), field.width);
        break;
    }
    fields.push_back(std::move(value));
  }
  return fields;
}

std::string DescribeFields(const std::vector<HostRecord::Field>& fields) {
  if (fields.empty()) return "no fields";
  std::string shown;
  std::size_t quiet = 0;
  for (const HostRecord::Field& value : fields) {
    std::string text;
    switch (value.field->kind) {
      case EventFieldKind::Int64:
      case EventFieldKind::Int32:
        if (value.integer != 0) text = std::to_string(value.integer);
        break;
      case EventFieldKind::Text:
        if (!value.null) {
          // Cut at a character's start: a lead byte of code page 936 comes with its trail byte.
          std::size_t cut = 0;
          while (cut < value.bytes.size() && cut < 120) cut += static_cast<unsigned char>(value.bytes[cut]) > 0x80 ? 2 : 1;
          // A lead byte as the last byte advances cut by 2 and past the end: a text of the single
          // byte 0x81 gives 2, brought back to 1 here.
          cut = std::min(cut, value.bytes.size());
          text = QuoteText(std::string_view(value.bytes).substr(0, cut));
          if (cut < value.bytes.size()) text += "…(" + std::to_string(value.bytes.size()) + " bytes)";
        }
        break;
      case EventFieldKind::Bytes:
        if (!value.null) text = "<" + std::to_string(value.bytes.size()) + " bytes>";
        break;
      case EventFieldKind::Plain:
        if (value.bytes.find_first_not_of('\0') != std::string::npos) {
          static const char digits[] = "0123456789ABCDEF";
          for (unsigned char b : value.bytes) text += {digits[b >> 4], digits[b & 15]};
        }
        break;
    }
    // An empty string here means 0 or null. An empty but present Bytes block is not counted as
    // such, since it has already become "<0 bytes>".
    if (text.empty()) {
      ++quiet;
      continue;
    }
    shown += (shown.empty() ? "" : ", ") + std::string(value.field->name) + "=" + text;
  }
  if (quiet == 0) return shown;
  std::string rest = std::to_string(quiet) + (quiet == 1 ? " field" : " fields") + " 0 or null";
  // With three fields, all of them quiet, this gives "all 3 fields 0 or null"; with one of them
  // set, its name and value come first and "; 2 fields 0 or null" follows.
  return shown.empty() ? "all " + rest : shown + "; " + rest;
}

// Each non-empty result starts with a space, so that it can be appended directly to the event's
// name.
std::string EventSummary(const ScenarioEvent& event) {
  switch (event.kind) {
    case EventKind::GroupMessage: {
      const GroupMessageFields& f = event.groupMessage;
      return " from " + std::to_string(f.senderAccount) + " to " + std::to_string(f.botAccount) + " in group " +
             std::to_string(f.groupNumber) + ": " +
             (f.messageContent ? QuoteText(*f.messageContent) : std::string("null"));
    }
    case EventKind::PrivateMessage: {
      const PrivateMessageFields& f = event.privateMessage;
      return " " + std::to_string(f.firstAccount) + " / " + std::to_string(f.secondAccount) + ", type " +
             std::to_string(f.typeCode) + ", subtype " + std::to_string(f.subtypeCode);
    }
    case EventKind::FrameworkEvent:
      return " type " + std::to_string(event.frameworkEvent.eventType);
    default:
      return "";
  }
}

}  // namespace xt::host
