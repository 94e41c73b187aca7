#include "bot/image_list.h"

#include <atomic>

#include "bot/internal_fault.h"
#include "bot/system_text.h"
#include "http/text_routines.h"
#include "kit/data_folder.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/tick.h"

namespace xt::bot {

namespace {

// Advances a 64-bit state and returns a well-mixed value (splitmix64).
uint64_t NextRandom(uint64_t& state) noexcept {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::atomic<uint64_t> gDrawOffset{0};

}  // namespace

Text NormaliseLineBreaks(std::string_view text) noexcept {
  return http::MultiReplace(text, {{"\r", "\n"}, {"\n\n", "\n"}});
}

std::vector<std::string_view> SplitImageList(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::size_t DrawIndex(std::size_t count) noexcept {
  if (count == 0) return 0;
  uint64_t state = platform::TickCountMs() + gDrawOffset.fetch_add(0x632BE59BD9B4E019ull, std::memory_order_relaxed);
  // Rejection keeps the draw uniform: values in the incomplete last block of `count` are drawn again.
  uint64_t n = count;
  uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t value = NextRandom(state);
  while (value >= limit) value = NextRandom(state);
  return static_cast<std::size_t>(value % n);
}

Text PickImageUrl(std::string_view dataDirectory) noexcept {
  Text path = kit::JoinDataPath(dataDirectory, kImageListFileName);
  Bytes content;
  if (!platform::ReadWholeFile(path, &content)) return Text();
  std::string_view bytes = content.view();
  bytes = bytes.substr(0, bytes.find('\0'));
  Text text = NormaliseLineBreaks(bytes);
  std::vector<std::string_view> pieces = SplitImageList(text.view());
  if (pieces.empty()) return Text();
  std::size_t index = DrawIndex(pieces.size());
  if (index >= pieces.size()) ReportInternalFault(kFaultIndexOutOfRange, Gbk(u"图片列表的抽取序号超出范围").view());
  return Text(pieces[index]);
}

}  // namespace xt::bot
