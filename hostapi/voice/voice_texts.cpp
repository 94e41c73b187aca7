#include "hostapi/voice/voice_texts.h"

#include <string>
#include <vector>

#include "platform/codepage936.h"

namespace xt::hostapi::voice {

namespace {

// UTF-8 (as the source holds the texts) to code page 936. The texts are the source's own and valid UTF-8.
std::string Gbk(std::string_view utf8) {
  std::u16string wide;
  for (std::size_t k = 0; k < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[k]);
    std::size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (std::size_t j = 1; j <= extra && k + j < utf8.size(); ++j) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[k + j]) & 0x3F);
    }
    k += extra + 1;
    if (c >= 0x10000) {
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(c);
    }
  }
  std::string gbk(platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  gbk.resize(platform::WideToGbk(wide.data(), wide.size(), gbk.data()));
  return gbk;
}

// One operation's lines, converted once and kept for the life of the process (never destroyed, so that a call still
// running on a host thread while the process ends reads valid texts).
struct ConvertedTexts {
  ConvertedTexts(std::string_view prefix, std::string_view doneLine)
      : toolsMissing(Gbk(std::string(prefix) + "corn文件夹缺少语音转码库，请自行到官网或交流群下载")),
        inputMissing(Gbk(std::string(prefix) + "音频文件不存在")),
        pathRefused(Gbk(std::string(prefix) + "音频文件路径含有无法原样传给转码工具的字符")),
        noWorkName(Gbk(std::string(prefix) + "语音缓存文件夹中没有可用的临时文件名")),
        done(Gbk(doneLine)),
        view{toolsMissing, inputMissing, pathRefused, noWorkName, done} {}

  std::string toolsMissing, inputMissing, pathRefused, noWorkName, done;
  VoiceTexts view;
};

}  // namespace

const VoiceTexts& Mp3Texts() noexcept {
  static const auto* texts = new ConvertedTexts("silk解码->", "silk解码->解码完成");
  return texts->view;
}

const VoiceTexts& SilkTexts() noexcept {
  static const auto* texts = new ConvertedTexts("silk解码->", "silk编码->编码完成");
  return texts->view;
}

const VoiceTexts& AmrTexts() noexcept {
  static const auto* texts = new ConvertedTexts("amr解码->", "amr编码->编码完成");
  return texts->view;
}

}  // namespace xt::hostapi::voice
