// The ImageList: the file img.txt in the plugin's data directory, one image URL per line, code page 936. OnEnable
// creates it from the default list when it is missing; the responder reads it afresh for every trigger, so edits take
// effect at once.
//
// Paths are code page 936, joined by kit::JoinDataPath (kit/data_folder.h); OnEnable creates the file with
// kit::CreateFileIfMissing. Thread-safe: no shared state beyond the draw counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace xt::bot {

inline constexpr std::string_view kImageListFileName = "img.txt";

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

}  // namespace xt::bot
