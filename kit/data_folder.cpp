/*
 * Resolves file paths in the plugin's data folder and creates files there without replacing
 * existing ones. DataFilePath asks the host for the folder and leaves the joining to JoinDataPath.
 * CreateFileIfMissing takes a finished path, writes a temporary beside it and moves that into
 * place.
 */
#include "kit/data_folder.h"

#include <new>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/random_draw.h"
#include "platform/run_directory.h"
#include "platform/text_forms.h"

namespace xt::kit {

Text JoinDataPath(std::string_view directory, std::string_view fileName) noexcept {
  try {
    std::string folder;
    if (directory.empty() || !platform::IsAbsolutePath(directory)) {
      folder = std::string(platform::RunDirectory().view());
    }
    return Text(platform::JoinPath(platform::JoinPath(folder, directory), fileName));
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

Text DataFilePath(hostapi::HostApi& api, std::string_view fileName) noexcept {
  Text directory = api.GetPluginDataDirectory();
  return JoinDataPath(directory.view(), fileName);
}

FileCreation CreateFileIfMissing(std::string_view path, std::string_view content) noexcept {
  if (platform::PathExists(path)) return FileCreation::kExisted;
  try {
    // A name of its own for each attempt, in the same folder, so that the final move stays within one volume.
    std::string temporary(path);
    temporary += ".";
    // The shift clears the top bit, so the cast to int64_t cannot give a negative number.
    temporary += platform::DecimalText(static_cast<int64_t>(platform::RandomDraw().Next() >> 1)).view();
    temporary += ".tmp";
    if (!platform::WriteWholeFile(temporary, content.data(), content.size())) {
      platform::DeleteFileAt(temporary);
      return FileCreation::kFailed;
    }
    if (platform::MoveFileNoReplace(temporary, path)) return FileCreation::kCreated;
    platform::DeleteFileAt(temporary);
  } catch (const std::bad_alloc&) {
    return FileCreation::kFailed;
  }
  // Reached only when the move failed: if the path exists by now, another creator came first and
  // its file stands; otherwise the file could not be put in place.
  return platform::PathExists(path) ? FileCreation::kExisted : FileCreation::kFailed;
}

}  // namespace xt::kit
