/*
 * Judges a file before the system loads it, then opens it and looks up its entry function.
 * CheckPluginFile answers with a reason or an empty string; LoadPluginLibrary, called after it,
 * answers with the library and its entry, or with a reason.
 */
#include "host/plugin_loader.h"

#include "host/library_file.h"
#include "host/system/host_system.h"
#include "host/text_convert.h"
#include "platform/bytes.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace xt::host {

std::string CheckPluginFile(const std::string& path) {
  std::string native = Utf8ToCp936(path);
  if (!platform::PathExists(native)) return "no plugin at " + path + ": the file does not exist";
  if (platform::DirectoryExists(native)) return path + " is a folder, not a plugin library";
  Bytes content;
  if (!platform::ReadWholeFile(native, &content)) return "cannot read " + path;
  // The format is judged from the first 4096 bytes; the check for a cut-short file gets the whole
  // content and runs only once the format has passed.
  std::string format = DescribeLibraryFormat(content.view().substr(0, 4096), system::LoadableLibraryKind());
  if (format.empty()) format = DescribeTruncation(content.view());
  if (!format.empty()) return path + " is not a plugin this host can load: it is " + format;
  return {};
}

LoadedPlugin LoadPluginLibrary(const std::string& path) {
  LoadedPlugin plugin;
  plugin.library = platform::OpenLibrary(Utf8ToCp936(path));
  if (plugin.library == nullptr) {
    plugin.error = "cannot load " + path + " as a library (a library it needs may be missing, or it is damaged)";
    return plugin;
  }
  plugin.initialise = reinterpret_cast<XtInitialiseFunction>(platform::FindSymbol(plugin.library, XT_EXPORT_NAME));
  // The library stays open here, because the text about a misnamed export is worked out from the
  // loaded library.
  if (plugin.initialise == nullptr) {
    plugin.error = system::DescribeMisnamedExport(plugin.library, path);
    if (plugin.error.empty()) plugin.error = path + " does not export 初始化: it is not a plugin for this host";
  }
  return plugin;
}

}  // namespace xt::host
