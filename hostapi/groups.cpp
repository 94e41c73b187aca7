// Group and discussion group information and membership. Work of their own: "取群列表" and "取群成员列表" empty
// the caller's list first, "群聊签到" supplies the fixed check-in form when its form is empty, and "置群内消息通知"
// passes 2 for a setting left out or outside 0 to 2.
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

namespace {

using detail::Plain;

using EmptiesGroupList = detail::AccountList<GroupListItem, true>;
using EmptiesMemberList = detail::GroupList<GroupMemberInfo, true>;
using DiscussionMemberList = detail::GroupList<DiscussionMemberInfo, false>;
using DiscussionList = detail::AccountList<DiscussionGroupItem, false>;
using GroupAppList = detail::GroupList<GroupAppItem, false>;

struct NotificationDefault {
  static void Prepare(int64_t, int64_t, int64_t, int32_t& mode) noexcept {
    if (mode < 0 || mode > 2) mode = 2;
  }
};

// The form of a plain daily check-in, sent when the caller gives none (or an empty one).
constexpr const char* kCheckInForm =
    "template_data=&gallery_info=%7B%22category_id%22%3A9%2C%22page%22%3A0%2C%22pic_id%22%3A124%7D&template_id="
    "%7B%7D&client=2&lgt=0&lat=0&poi=&pic_id=&text=%E5%AD%A6%E4%B9%A0%E6%89%93%E5%8D%A1";

struct CheckInForm {
  static void Prepare(int64_t, int64_t, TextArg& form) noexcept {
    if (form.empty()) form = kCheckInForm;
  }
};

}  // namespace

#undef XT_UNIT_Groups
#define XT_UNIT_Groups(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
