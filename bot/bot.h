// Bot: the plugin's behaviour behind the host's six callbacks.
//
//   - OnGroupMessage, the keyword image responder: when someone other than the bot writes exactly the plugin's name
//     in a group, it picks a random URL from img.txt, downloads the image, uploads it to that group through the host
//     ("上传群图片") and sends the image code there ("发送群消息"). The download is bounded by the settings'
//     downloadDeadlineMs and maxImageBytes. Only an answer with a 2xx status, a body read to its end, at least one
//     byte and at most maxImageBytes is uploaded, and only a non-empty image code is sent; anything else sends
//     nothing and writes one line through "输出日志" saying why (the URL and the status or failure; never the
//     PluginKey). A URL whose scheme is not http or https is never fetched.
//   - OnEnable asks the host for the plugin data directory and creates img.txt there from the default list unless
//     something exists at that path.
//   - OnPrivateMessage and OnFrameworkEvent classify the event and take no action; OnSettings and OnDisable return.
// The Bot is the plugin's kit::EventHandler: the kit's callbacks copy the host's record and hand each handler a view
// of the copy (kit/callbacks.h); the responder is a command of a kit::CommandRouter, and its log lines go through a
// kit::Log. Every handler returns 0.
//
// Threads: every handler may run on any host thread, concurrently with every other one. The data directory is a
// SharedText: OnEnable replaces it without freeing the value a running responder is reading. The HostApi must
// outlive the Bot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bot/settings.h"
#include "bot/shared_text.h"
#include "contract/host_contract.h"
#include "hostapi/host_api.h"
#include "kit/callbacks.h"
#include "kit/command_router.h"
#include "kit/log.h"
#include "platform/text.h"

namespace xt::bot {

class Bot final : public kit::EventHandler {
 public:
  explicit Bot(hostapi::HostApi& api, BotSettings settings = {}) noexcept;

  // False when the Bot could not be set up (memory ran out for its command or its log prefix): it would never
  // answer, and the plugin refuses to load.
  bool ready() const noexcept { return ready_; }

  // ---------------------------------------------------------------------------------------------------------------
  // The handlers, one per row of the contract's event table: On<Name>(const kit::<Name>&) for an event with a record,
  // On<Name>() for a plain one (each returns 0)
  // ---------------------------------------------------------------------------------------------------------------
#define XT_DECLARE_RECORD_HANDLER(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  int32_t On##Name(const kit::Name& event) noexcept override;
#define XT_DECLARE_PLAIN_HANDLER(Name, name, Registration, key) int32_t On##Name() noexcept override;
  XT_EVENT_TABLE(XT_DECLARE_RECORD_HANDLER, XT_DECLARE_PLAIN_HANDLER)
#undef XT_DECLARE_RECORD_HANDLER
#undef XT_DECLARE_PLAIN_HANDLER

  // ---------------------------------------------------------------------------------------------------------------
  // Pieces of the responder
  // ---------------------------------------------------------------------------------------------------------------
  // A line drawn from img.txt in the current data directory (see PickImageUrl in bot/image_list.h).
  Text PickImageUrl() noexcept;
  // The data directory the last OnEnable obtained; empty before the first.
  Text PluginDataDirectory() const noexcept;
  // The one extra request header of every download: "referer: " and the referer URL.
  const std::string& RefererHeaderLine() const noexcept { return refererHeaderLine_; }

 private:
  void Respond(int64_t botAccount, int64_t groupNumber) noexcept;
  void Log(std::u16string_view reason, std::string_view detail, std::string_view url) noexcept;

  hostapi::HostApi& api_;
  BotSettings settings_;
  std::string refererHeaderLine_;
  SharedText dataDirectory_;
  kit::CommandRouter router_;
  kit::Log log_;
  bool ready_ = false;
};

}  // namespace xt::bot
