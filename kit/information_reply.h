// InformationReply: the text 初始化 returns, kept for the host.
//
// The host reads the plugin-information text that 初始化 returns and never frees it: the plugin keeps it valid until
// its next call of 初始化 or until the plugin is unloaded. An InformationReply holds the latest one:
//
//   xt::kit::InformationReply reply;   // at namespace scope: lives as long as the library
//   ...
//   return reply.Keep(info.BuildText());
//
// Threads: Keep may run on any thread; it replaces the held text under a lock, so two calls never free one text
// twice. The contract itself lets a call of 初始化 free the text an earlier one returned, so a host must not call it
// twice at once and read both answers.
#pragma once

#include "platform/recursive_lock.h"
#include "platform/text.h"

namespace xt::kit {

class InformationReply {
 public:
  InformationReply() noexcept = default;
  InformationReply(const InformationReply&) = delete;
  InformationReply& operator=(const InformationReply&) = delete;

  // Takes `reply` in place of the previous one (which is freed) and returns it zero-terminated, never null: "" for
  // the empty Text, the answer a host wants while it is initialising.
  const char* Keep(Text reply) noexcept;

 private:
  platform::RecursiveLock lock_;
  Text reply_;
};

}  // namespace xt::kit
