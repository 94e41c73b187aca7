/*
 * Picks one image URL at random: the list file is read whole, cut at its first zero byte,
 * normalised to LF and split into views, and one piece is copied out. An unreadable file and an
 * empty list both give the empty Text.
 */
#include "bot/image_list.h"

#include "bot/internal_fault.h"
#include "bot/system_text.h"
#include "http/text_routines.h"
#include "kit/data_folder.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/random_draw.h"

namespace xt::bot {

Text NormaliseLineBreaks(std::string_view text) noexcept {
  return http::MultiReplace(text, {{"\r", "\n"}, {"\n\n", "\n"}});
}

std::vector<std::string_view> SplitImageList(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // For "a\n" start reaches 2, the size, after the first piece, so no empty last piece is added.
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
  return static_cast<std::size_t>(platform::RandomDraw().Below(count));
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
  // The pieces are views into the local text, so the chosen one is copied before text is
  // destroyed.
  return Text(pieces[index]);
}

}  // namespace xt::bot
