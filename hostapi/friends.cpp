// Friends and profile operations. Work of their own: "取好友列表" empties the caller's list first, and "修改资料"
// writes its given fields into a JSON text that it passes instead of them.
#include <optional>

#include "hostapi/detail/invoke.h"
#include "hostapi/detail/system_text.h"
#include "json/json_document.h"

namespace xt::hostapi {

namespace {

using detail::Plain;

using EmptiesFriendList = detail::AccountList<FriendInfo, true>;
using SubscriptionList = detail::AccountList<SubscriptionAccountItem, false>;

// The paths of the profile fields, in the order they are written.
struct ProfilePaths {
  Text nickname = detail::Gbk(u"info.昵称");
  Text gender = detail::Gbk(u"info.性别");
  Text birthday = detail::Gbk(u"info.生日");
  Text occupation = detail::Gbk(u"info.职业");
  Text company = detail::Gbk(u"info.公司");
  Text location = detail::Gbk(u"info.所在地");
  Text hometown = detail::Gbk(u"info.家乡");
  Text email = detail::Gbk(u"info.邮箱");
  Text personalNote = detail::Gbk(u"info.个人说明");
};

const ProfilePaths& Paths() noexcept {
  static const ProfilePaths paths;
  return paths;
}

// A number outside its range is replaced by 1 before it is written.
Text InRangeOrOne(int32_t value, int32_t highest) noexcept { return detail::Decimal(value >= 1 && value <= highest ? value : 1); }

// "修改资料": the host receives the account and {"info": {...the given fields as strings...}}; a field that was
// given is written even when its text is empty, one left out is not written, and with none given the text is {}.
struct ProfileJson {
  static std::tuple<int64_t, Text> MakeWire(HostApi&, int64_t account, const std::optional<TextArg>& nickname,
                                            const std::optional<int32_t>& gender,
                                            const std::optional<TextArg>& birthday,
                                            const std::optional<int32_t>& occupation,
                                            const std::optional<TextArg>& company,
                                            const std::optional<TextArg>& location,
                                            const std::optional<TextArg>& hometown,
                                            const std::optional<TextArg>& email,
                                            const std::optional<TextArg>& personalNote) noexcept {
    const ProfilePaths& paths = Paths();
    json::JsonDocument document;
    document.Load();
    auto put = [&](const Text& path, std::string_view value) { document.SetTextAt(path.view(), value); };
    if (nickname) put(paths.nickname, nickname->view());
    if (gender) put(paths.gender, InRangeOrOne(*gender, 2).view());
    if (birthday) put(paths.birthday, birthday->view());
    if (occupation) put(paths.occupation, InRangeOrOne(*occupation, 14).view());
    if (company) put(paths.company, company->view());
    if (location) put(paths.location, location->view());
    if (hometown) put(paths.hometown, hometown->view());
    if (email) put(paths.email, email->view());
    if (personalNote) put(paths.personalNote, personalNote->view());
    Text profile = document.ToText();
    document.Close();
    return {account, std::move(profile)};
  }
};

}  // namespace

#undef XT_UNIT_Friends
#define XT_UNIT_Friends(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
