// The callbacks a plugin gives the host, and the handler they call.
//
// The host calls a plugin through the addresses its information reply gives (kit/plugin_info_builder.h). The kit's
// callbacks, one per row of the contract's event table (XT_EVENT_TABLE), are those addresses: each has the
// contract's type and calling convention, copies the host's record (kit/event_records.h), hands the plugin's
// EventHandler a typed view of the copy (kit/events.h), releases the copy and returns the handler's result to the
// host. A plugin writes an EventHandler, installs it with SetEventHandler before the host can call (in 初始化 at the
// latest) and registers the callbacks of the events it wants:
//
//   class Dice : public xt::kit::EventHandler {
//     int32_t OnGroupMessage(const xt::kit::GroupMessage& event) noexcept override;
//     int32_t OnEnable() noexcept override;
//   };
//   Dice dice;
//   ...
//   xt::kit::SetEventHandler(&dice);
//   info.SetCallbacks({xt::kit::Event::kGroupMessage, xt::kit::Event::kEnable});
//
// Results: what a handler returns is what the callback returns to the host. The contract gives no value a meaning;
// every plugin of this SDK returns 0, which is what an EventHandler's own handlers return. Without a handler
// installed, and when the copy of a record cannot be allocated, a callback returns 0 without calling anything.
//
// Threads: the host may call any callback on any of its threads, several at once, so every handler must be
// thread-safe. SetEventHandler may run at any time; a callback that is running keeps calling the handler it found,
// so the handler must outlive every call that may be running (install it once and leave it, or remove it only once
// the host can no longer call, as a library's unload guarantees). The handler is not owned by the kit.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "contract/host_contract.h"
#include "kit/events.h"

namespace xt::kit {

// ---------------------------------------------------------------------------------------------------------------------
// The events
// ---------------------------------------------------------------------------------------------------------------------

// One value per row of the event table, in its order: kGroupMessage, kPrivateMessage, kSettings, kFrameworkEvent,
// kEnable, kDisable.
#define XT_KIT_EVENT_VALUE_RECORD(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) k##Name,
#define XT_KIT_EVENT_VALUE_PLAIN(Name, name, Registration, key) k##Name,
enum class Event : uint8_t { XT_EVENT_TABLE(XT_KIT_EVENT_VALUE_RECORD, XT_KIT_EVENT_VALUE_PLAIN) };
#undef XT_KIT_EVENT_VALUE_RECORD
#undef XT_KIT_EVENT_VALUE_PLAIN

// ---------------------------------------------------------------------------------------------------------------------
// EventHandler: what a plugin does for each event
// ---------------------------------------------------------------------------------------------------------------------

// One handler per row of the event table: On<Name>(const <Name>& event) for an event with a record (the view of the
// kit's copy), On<Name>() for the others. Each returns 0 unless the plugin overrides it. Handlers are noexcept:
// nothing may be thrown across the boundary.
class EventHandler {
 public:
  EventHandler() noexcept = default;
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;
  virtual ~EventHandler() = default;

#define XT_KIT_DECLARE_RECORD_HANDLER(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  virtual int32_t On##Name(const Name& event) noexcept {                                              \
    static_cast<void>(event);                                                                         \
    return 0;                                                                                         \
  }
#define XT_KIT_DECLARE_PLAIN_HANDLER(Name, name, Registration, key) \
  virtual int32_t On##Name() noexcept { return 0; }
  XT_EVENT_TABLE(XT_KIT_DECLARE_RECORD_HANDLER, XT_KIT_DECLARE_PLAIN_HANDLER)
#undef XT_KIT_DECLARE_RECORD_HANDLER
#undef XT_KIT_DECLARE_PLAIN_HANDLER
};

// Installs the handler the callbacks call (null: none; the callbacks then return 0). Thread-safe.
void SetEventHandler(EventHandler* handler) noexcept;
// The installed handler, or null. Thread-safe.
EventHandler* InstalledEventHandler() noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// The callbacks
// ---------------------------------------------------------------------------------------------------------------------

// xt::kit::callbacks::On<Name>, of the contract's type Xt<Name>Callback, with the host's calling convention.
// Thread-safe. A null record is read as an all-zero one (every number 0, every text empty).
namespace callbacks {
#define XT_KIT_DECLARE_RECORD_CALLBACK(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  int32_t XT_HOST_CALL On##Name(const Record* event) noexcept;
#define XT_KIT_DECLARE_PLAIN_CALLBACK(Name, name, Registration, key) int32_t XT_HOST_CALL On##Name() noexcept;
XT_EVENT_TABLE(XT_KIT_DECLARE_RECORD_CALLBACK, XT_KIT_DECLARE_PLAIN_CALLBACK)
#undef XT_KIT_DECLARE_RECORD_CALLBACK
#undef XT_KIT_DECLARE_PLAIN_CALLBACK
}  // namespace callbacks

}  // namespace xt::kit
