// The ImageList: the file img.txt in the plugin's data directory, one image URL per line, code page 936. OnEnable
// creates it from the default list when it is missing; the responder reads it afresh for every trigger, so edits take
// effect at once.
//
// Paths are code page 936. The plugin never changes the host process's current directory: a data directory that is
// empty (or not known yet) or relative is resolved against the run directory (the host program's folder), where the
// current directory of a freshly started host points. Thread-safe: no shared state beyond the draw counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace xt::bot {

inline constexpr std::string_view kImageListFileName = "img.txt";

// ---------------------------------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------------------------------

// The path of `fileName` inside `directory`, the one join that OnEnable and the responder share:
//   - a directory that is empty, or relative, is resolved against the run directory;
//   - a separator ("\" on Windows, "/" on Linux) is inserted unless the directory already ends with one. On Windows
//     both "\" and "/" count; the directory is read as code page 936, so the second byte 0x5C of a double-byte
//     character is not taken for a separator.
// (platform/paths.h reads the separators and the absolute forms of both platforms.)
Text JoinDataPath(std::string_view directory, std::string_view fileName) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Reading and picking
// ---------------------------------------------------------------------------------------------------------------------

// The text with every CR replaced by LF and then every LF LF by one LF (each pass once, left to right, without
// overlaps): CR LF becomes one LF, while two CR LF in a row leave one empty line.
Text NormaliseLineBreaks(std::string_view text) noexcept;

// The pieces of a normalised text split at LF: the piece between two neighbouring LFs is an empty piece, an empty
// piece after a final LF is dropped, and an empty text has no pieces. The views point into `text`.
std::vector<std::string_view> SplitImageList(std::string_view text);

// A number drawn uniformly from 0 to count - 1 (0 for a count of 0), from a generator re-seeded for every draw with
// the millisecond tick plus a running offset, so that two draws within one millisecond differ.
std::size_t DrawIndex(std::size_t count) noexcept;

// A copy of one line of the ImageList in `dataDirectory`, drawn uniformly: the file is read as bytes up to the first
// zero byte, normalised and split. The empty Text when the file is missing or unreadable, has no lines, or the drawn
// line is empty.
Text PickImageUrl(std::string_view dataDirectory) noexcept;

// ---------------------------------------------------------------------------------------------------------------------
// Creating
// ---------------------------------------------------------------------------------------------------------------------

enum class ImageListCreation : uint8_t {
  kExisted,  // something exists at the path; it was left alone
  kCreated,  // the file was created with exactly the given bytes
  kFailed,   // it could not be written; nothing was left behind
};

// Creates the file at `path` with exactly `content` unless something exists there. The bytes go to a temporary file
// in the same folder first, which is moved into place only if the path is still free; a temporary that could not be
// written completely, or lost the race to another creator, is removed. So img.txt is never seen partly written and
// an existing one is never replaced.
ImageListCreation CreateImageListIfMissing(std::string_view path, std::string_view content) noexcept;

}  // namespace xt::bot
