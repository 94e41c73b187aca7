/*
 * Builds the check's sample events by walking the field table of a kind and writing each field
 * through its address, so a kind needs no filling code of its own. Filled does this for one fill
 * mode; EventVariants runs it once per mode, and GroupMessageVariant runs it in ordinary mode and
 * then puts its own text in. The only shared state is the odd text, which is built once and then
 * copied.
 */
#include "host/check_events.h"

#include <cstring>
#include <limits>

#include "host/display.h"
#include "host/text_convert.h"

namespace xt::host {

namespace {

enum class Fill : uint8_t { Ordinary, Empty, Null, Odd };

constexpr std::size_t kOddBytes = 64 * 1024;

// 64 KiB of text that a careless copy or comparison trips over: Chinese text, line breaks, a tab, control characters,
// quotes and a backslash, and at the very end the lead byte of a character whose trail byte is missing.
std::string OddText() {
  static const std::string text = [] {
    std::string unit = Utf8ToCp936("星糖\r\n\t\"引号\" \\ ") + "\x01\x1F\x7F";
    std::string all;
    while (all.size() + unit.size() < kOddBytes - 1) all += unit;
    // The loop stops at most one unit short, so this only pads with x up to 65535 bytes; the lone
    // lead byte then lands at the very end, as byte 65536.
    all.resize(kOddBytes - 1, 'x');
    return all + "\x81";
  }();
  return text;
}

ScenarioEvent Filled(EventKind kind, Fill fill, int64_t botAccount) {
  ScenarioEvent event;
  event.kind = kind;
  const std::string ordinaryText = Utf8ToCp936("你好");
  std::size_t accounts = 0;
  std::size_t numbers = 0;
  const std::span<const EventField> fields = EventTypeOf(kind).fields;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const EventField& field = fields[k];
    void* at = EventFieldAddress(event, k);
    switch (field.kind) {
      case EventFieldKind::Int64: {
        // One counter serves the 32-bit and 64-bit fields alike, so the numbers of an event run
        // least, -1, greatest, least in field order.
        static constexpr int64_t kOdd[] = {std::numeric_limits<int64_t>::min(), -1, std::numeric_limits<int64_t>::max()};
        int64_t value = 0;
        if (fill == Fill::Ordinary) {
          // The bot's field does not advance the counter: for the fields bot, a, b the values are
          // botAccount, 20001 and 30001.
          value = IsBotAccountField(kind, field.name) ? botAccount : 20001 + 10000 * static_cast<int64_t>(accounts++);
        } else if (fill == Fill::Odd) {
          value = kOdd[numbers++ % 3];
        }
        *static_cast<int64_t*>(at) = value;
        break;
      }
      case EventFieldKind::Int32: {
        static constexpr int32_t kOdd[] = {std::numeric_limits<int32_t>::min(), -1, std::numeric_limits<int32_t>::max()};
        *static_cast<int32_t*>(at) = fill == Fill::Ordinary ? 1 : fill == Fill::Odd ? kOdd[numbers++ % 3] : 0;
        break;
      }
      case EventFieldKind::Text: {
        auto& text = *static_cast<TextField*>(at);
        // Fill::Null matches none of these tests, so the field keeps the state a new ScenarioEvent
        // has.
        if (fill == Fill::Ordinary) text = ordinaryText;
        if (fill == Fill::Empty) text = std::string();
        if (fill == Fill::Odd) text = OddText();
        break;
      }
      case EventFieldKind::Bytes: {
        auto& bytes = *static_cast<std::optional<std::string>*>(at);
        if (fill == Fill::Ordinary) bytes = std::string("\x01\x02\x03\x04", 4);
        if (fill == Fill::Empty) bytes = std::string();
        if (fill == Fill::Odd) bytes = std::string(kOddBytes, '\xFF');
        break;
      }
      case EventFieldKind::Plain:
        std::memset(at, fill == Fill::Odd ? 0xFF : 0, field.width);
        break;
    }
  }
  return event;
}

}  // namespace

std::vector<EventVariant> EventVariants(EventKind kind, int64_t botAccount) {
  if (EventTypeOf(kind).fields.empty()) return {{"", Filled(kind, Fill::Null, botAccount)}};
  // The ordinary set must stay first: the check worker takes front() for its single deliveries.
  return {{"ordinary fields", Filled(kind, Fill::Ordinary, botAccount)},
          {"empty fields", Filled(kind, Fill::Empty, botAccount)},
          {"null fields", Filled(kind, Fill::Null, botAccount)},
          {"odd fields", Filled(kind, Fill::Odd, botAccount)}};
}

EventVariant GroupMessageVariant(const std::string& cp936Text, int64_t botAccount) {
  EventVariant variant{"the message " + QuoteText(cp936Text), Filled(EventKind::GroupMessage, Fill::Ordinary, botAccount)};
  variant.event.groupMessage.messageContent = cp936Text;
  return variant;
}

}  // namespace xt::host
