/*
 * Reports an internal fault in a message box naming the plugin, then ends the process. Registering
 * a name stores a copy in the module state and installs the handler that leads here. The report
 * takes its own copy of that name under the module lock, and leaves it empty when there is no
 * module state.
 */
#include "plugin/error_reporter.h"

#include <string>

#include "bot/internal_fault.h"
#include "bot/system_text.h"
#include "platform/message_box.h"
#include "plugin/module.h"

namespace xt::plugin {

namespace {
void HandleInternalFault(int32_t errorCode, std::string_view errorText) noexcept { ErrorReporter(errorCode, errorText); }
}  // namespace

Text ErrorReportText(std::string_view pluginName, int32_t errorCode, std::string_view errorText) noexcept {
  std::string text(bot::Gbk(u"插件[").view());
  text.append(pluginName);
  text.append(bot::Gbk(u"]运行时发生核类型错误\r\n\r\n错误代码：").view());
  text.append(bot::Decimal(errorCode).view());
  text.append(bot::Gbk(u"\r\n错误信息：\r\n").view());
  text.append(errorText);
  return Text(text);
}

Text ErrorReportTitle(std::string_view pluginName) noexcept {
  std::string title(bot::Gbk(u"插件运行出错：").view());
  title.append(pluginName);
  return Text(title);
}

void ErrorReporter(int32_t errorCode, std::string_view errorText) noexcept {
  Text error(errorText);  // the caller's text may live in memory that the report must not depend on
  Text name;
  if (ModuleState* module = Module()) {
    // The guard ends with this block, so the lock is not held while the modal box waits for the
    // user and other threads can still take it.
    platform::LockGuard guard(module->lock);
    name = module->pluginNameCopy;
  }
  platform::ShowMessageBox(ErrorReportText(name.view(), errorCode, error.view()).view(), ErrorReportTitle(name.view()).view(),
                           platform::kMessageBoxWarning);
  platform::EndProcess(-1);
}

void RegisterPluginName(std::string_view pluginName) noexcept {
  if (ModuleState* module = Module()) {
    // Copied before locking, so the lock covers only the move. Initialise holds the same lock
    // during registration; a nested acquisition on that thread works because the lock is
    // recursive.
    Text copy(pluginName);
    platform::LockGuard guard(module->lock);
    module->pluginNameCopy = std::move(copy);
  }
  bot::SetInternalFaultHandler(&HandleInternalFault);
}

}  // namespace xt::plugin
