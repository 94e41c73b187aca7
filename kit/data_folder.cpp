#include "kit/data_folder.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_directory.h"
#include "platform/text_forms.h"
#include "platform/tick.h"

namespace xt::kit {

namespace {

// Advances a 64-bit state and returns a well-mixed value (splitmix64).
uint64_t NextRandom(uint64_t& state) noexcept {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::atomic<uint64_t> gAttempts{0};

}  // namespace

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
    uint64_t state = platform::TickCountMs() + gAttempts.fetch_add(0x632BE59BD9B4E019ull, std::memory_order_relaxed);
    std::string temporary(path);
    temporary += ".";
    temporary += platform::DecimalText(static_cast<int64_t>(NextRandom(state) >> 1)).view();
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
  return platform::PathExists(path) ? FileCreation::kExisted : FileCreation::kFailed;
}

}  // namespace xt::kit
