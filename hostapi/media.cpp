// Media operations: uploads of pictures, voice, short videos and avatars, and media download addresses.
//
// Four uploads and the short-video upload complete the host's answer: when it is a bracketed media code (its last
// byte is "]"), the last byte is dropped and the operation's own fields are appended before a new "]":
//   rule P (pictures)  ",wide=" width ",high=" height ",cartoon=" true|false "]"
//   rule V (voice)     ",time=" time "]"
//   rule M (video)     ",wide=" width ",high=" height ",time=" time "]"
// The test looks at the last byte only (so a double-byte character whose second byte is "]" also triggers it) and
// runs on an empty answer too, which stays empty. Those fields are the operation's own: they never reach the host.
#include <charconv>
#include <cstring>
#include <string_view>

#include "hostapi/detail/invoke.h"
#include "platform/host_block.h"

namespace xt::hostapi {

namespace {

using detail::Plain;

// The fields a rule appends, built on the stack.
class MediaFields {
 public:
  MediaFields& Add(std::string_view text) noexcept {
    std::memcpy(buffer_ + length_, text.data(), text.size());
    length_ += text.size();
    return *this;
  }
  MediaFields& Add(int32_t number) noexcept {
    auto [end, error] = std::to_chars(buffer_ + length_, buffer_ + sizeof buffer_, number);
    static_cast<void>(error);  // the buffer holds the longest rule with every number at its widest
    length_ = static_cast<std::size_t>(end - buffer_);
    return *this;
  }
  std::string_view view() const noexcept { return {buffer_, length_}; }

 private:
  char buffer_[96];
  std::size_t length_ = 0;
};

Text Rewrite(Text result, const MediaFields& fields) noexcept {
  std::string_view code = result.view();
  if (code.empty() || code.back() != ']') return result;
  std::string_view kept = code.substr(0, code.size() - 1);
  std::size_t length = kept.size() + fields.view().size() + 1;
  auto* block = static_cast<char*>(platform::HostBlockAlloc(length + 1));  // zero-filled: terminated
  if (block == nullptr) return result;
  std::memcpy(block, kept.data(), kept.size());
  std::memcpy(block + kept.size(), fields.view().data(), fields.view().size());
  block[length - 1] = ']';
  return Text::Adopt(block);
}

// Rule P: the account, the other party, the flag and the picture go to the host; width, height and cartoon only
// feed the rewrite.
struct RulePicture {
  using Wire = detail::Pass<0, 1, 2, 3>;
  static Text Post(Text result, int64_t, int64_t, bool, const Bytes&, int32_t width, int32_t height,
                   bool cartoon) noexcept {
    MediaFields fields;
    fields.Add(",wide=").Add(width).Add(",high=").Add(height).Add(",cartoon=").Add(cartoon ? "true" : "false");
    return Rewrite(std::move(result), fields);
  }
};

// Rule V: everything but the time goes to the host.
struct RuleVoice {
  using Wire = detail::Pass<0, 1, 2, 3, 4>;
  static Text Post(Text result, int64_t, int64_t, int32_t, TextArg, const Bytes&, int32_t time) noexcept {
    MediaFields fields;
    fields.Add(",time=").Add(time);
    return Rewrite(std::move(result), fields);
  }
};

// Rule M: the account, the target, the text and the video go to the host.
struct RuleVideo {
  using Wire = detail::Pass<0, 1, 2, 3>;
  static Text Post(Text result, int64_t, int64_t, TextArg, const Bytes&, int32_t width, int32_t height,
                   int32_t time) noexcept {
    MediaFields fields;
    fields.Add(",wide=").Add(width).Add(",high=").Add(height).Add(",time=").Add(time);
    return Rewrite(std::move(result), fields);
  }
};

}  // namespace

#undef XT_UNIT_Media
#define XT_UNIT_Media(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
