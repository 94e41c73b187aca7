/*
 * Sorts private messages by accounts, type and subtype, and checks the framework code table at
 * compile time, so that an edit which breaks the count stops the build.
 */
#include "bot/event_codes.h"

namespace xt::bot {

namespace {
constexpr int KnownCount() {
  int count = 0;
  // Both ends of a range count, hence the + 1: 29 + 12 + 20 + 5 + 5 = 71.
  for (const EventCodeRange& range : kKnownFrameworkEventCodes) count += range.last - range.first + 1;
  return count;
}
static_assert(KnownCount() == kKnownFrameworkEventCodeCount, "the known framework event codes are 71");
static_assert(!IsKnownFrameworkEvent(30) && IsKnownFrameworkEvent(29) && IsKnownFrameworkEvent(31));
}  // namespace

PrivateMessageKind ClassifyPrivateMessage(const XtPrivateMessageEvent& event) noexcept {
  if (event.firstAccount == event.secondAccount) return PrivateMessageKind::kOwnAccount;
  if (event.typeCode == kPrivateTypeWithSubtypes) {
    // Must keep the order of kPrivateSubtypes, whose index picks the kind: 129 is at index 2.
    constexpr PrivateMessageKind kinds[] = {PrivateMessageKind::kSubtype0, PrivateMessageKind::kSubtype1,
                                            PrivateMessageKind::kSubtype129, PrivateMessageKind::kSubtype201};
    for (int i = 0; i < 4; ++i) {
      if (event.subtypeCode == kPrivateSubtypes[i]) return kinds[i];
    }
    return PrivateMessageKind::kOtherSubtype;
  }
  return event.typeCode == kPrivateTypeOther ? PrivateMessageKind::kType166 : PrivateMessageKind::kOtherType;
}

}  // namespace xt::bot
