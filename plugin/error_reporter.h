// The ErrorReporter: the plugin-wide handler of internal faults (failed internal checks; no input of the plugin leads
// to one). It shows one modal message box naming the plugin, then ends the process with exit code -1:
//   text  "插件[" name "]运行时发生核类型错误\r\n\r\n错误代码：" code "\r\n错误信息：\r\n" error text
//   title "插件运行出错：" name
//   style 48 (warning icon, one OK button), no owner window
// where name is the plugin-name copy SetAppName last registered (empty before the first). On Linux, and on Windows
// with XT_MESSAGE_BOX_TO_STDERR=1, the title and the text go to standard error instead (platform/message_box.h).
// All texts are code page 936. Thread-safe: the name is read under the module lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace xt::plugin {

// Shows the report and ends the process; never returns.
[[noreturn]] void ErrorReporter(int32_t errorCode, std::string_view errorText) noexcept;

// The box's text and title for a plugin name, as ErrorReporter shows them.
Text ErrorReportText(std::string_view pluginName, int32_t errorCode, std::string_view errorText) noexcept;
Text ErrorReportTitle(std::string_view pluginName) noexcept;

// Replaces the plugin-name copy (under the module lock) and installs ErrorReporter as the handler of internal faults.
// What SetAppName does beyond writing "appname". Without module state only the handler is installed.
void RegisterPluginName(std::string_view pluginName) noexcept;

}  // namespace xt::plugin
