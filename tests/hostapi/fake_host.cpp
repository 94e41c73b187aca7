/*
 * Keeps the state of the scripted host: the members that Description joins into one JSON object
 * with its names in code page 936, and the log of calls, both guarded by one mutex. The
 * constructor registers the instance in gCurrent, because the recording functions are static and
 * can reach it only through Current.
 */
#include "tests/hostapi/fake_host.h"

#include <gtest/gtest.h>

#include "platform/codepage936.h"

namespace xt::test {

namespace {
FakeHost* gCurrent = nullptr;

// UTF-8 -> UTF-16 (the test sources are UTF-8 and hold only valid sequences).
std::u16string Widen(std::string_view utf8) {
  std::u16string wide;
  for (std::size_t k = 0; k < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[k]);
    uint32_t code = 0;
    // The lead byte gives the length, and each further byte adds six bits: E8 BE 93 takes 8 from
    // E8, then 0x23E, then 0x8F93.
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    for (std::size_t j = 1; j < length; ++j) code = (code << 6) | (static_cast<unsigned char>(utf8[k + j]) & 0x3F);
    k += length;
    if (code >= 0x10000) {
      // Codes above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D and
      // DE00.
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
  }
  return wide;
}
}  // namespace

std::string Gbk(std::string_view utf8) {
  std::u16string wide = Widen(utf8);
  std::string gbk(platform::WideToGbkLength(wide.data(), wide.size()), '\0');
  platform::WideToGbk(wide.data(), wide.size(), gbk.data());
  return gbk;
}

FakeHost::FakeHost() {
  EXPECT_EQ(gCurrent, nullptr) << "one FakeHost at a time";
  gCurrent = this;
}

FakeHost::~FakeHost() { gCurrent = nullptr; }

FakeHost& FakeHost::Current() { return *gCurrent; }

void FakeHost::Describe(const std::string& apiName, const std::string& jsonValue) {
  std::lock_guard<std::mutex> lock(mutex_);
  members_[apiName] = jsonValue;
}

std::string FakeHost::Description() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string json = "{";
  for (const auto& [name, value] : members_) {
    // The text starts as "{", so a size above 1 means a member is already there.
    if (json.size() > 1) json += ",";
    json += "\"" + Gbk(name) + "\":" + value;
  }
  return json + "}";
}

std::vector<WireCall> FakeHost::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<WireCall> FakeHost::CallsOf(const std::string& apiName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<WireCall> calls;
  for (const WireCall& call : calls_) {
    if (call.apiName == apiName) calls.push_back(call);
  }
  return calls;
}

void FakeHost::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace xt::test
