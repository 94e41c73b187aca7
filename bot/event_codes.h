// The codes by which the private-message and framework-event handlers classify an event. The host's meanings of
// these codes are not used by this plugin; the classification is the place where a future handler would act.
// Constant data and pure functions, thread-safe.
#pragma once

#include <cstdint>

#include "contract/host_contract.h"

namespace xt::bot {

// ---------------------------------------------------------------------------------------------------------------------
// Private messages
// ---------------------------------------------------------------------------------------------------------------------
// A private message whose type code is kPrivateTypeWithSubtypes is told apart further by its subtype code.
inline constexpr int32_t kPrivateTypeWithSubtypes = 141;
inline constexpr int32_t kPrivateTypeOther = 166;
inline constexpr int32_t kPrivateSubtypes[] = {0, 1, 129, 201};

enum class PrivateMessageKind : uint8_t {
  kOwnAccount,     // firstAccount equals secondAccount: not looked at further
  kSubtype0,       // type 141, subtype 0
  kSubtype1,       // type 141, subtype 1
  kSubtype129,     // type 141, subtype 129
  kSubtype201,     // type 141, subtype 201
  kOtherSubtype,   // type 141, any other subtype
  kType166,        // type 166
  kOtherType,      // any other type
};

// Compares in the handler's order: the accounts, then the type, then (for type 141) the subtypes 0, 1, 129, 201.
PrivateMessageKind ClassifyPrivateMessage(const XtPrivateMessageEvent& event) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Framework events
// ---------------------------------------------------------------------------------------------------------------------
// The known event codes: 1 to 29, 31 to 42, 100 to 119, 200 to 204 and 300 to 304 (71 codes; 30 is not one).
struct EventCodeRange {
  int32_t first;
  int32_t last;
};
inline constexpr EventCodeRange kKnownFrameworkEventCodes[] = {{1, 29}, {31, 42}, {100, 119}, {200, 204}, {300, 304}};
inline constexpr int32_t kKnownFrameworkEventCodeCount = 71;

constexpr bool IsKnownFrameworkEvent(int32_t code) noexcept {
  for (const EventCodeRange& range : kKnownFrameworkEventCodes) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

}  // namespace xt::bot
