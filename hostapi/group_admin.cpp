// Group administration and the group permission switches. Work of their own: "群权限_设置群查找方式" passes 1 for a
// setting left out or outside 0 to 2, and "发送群公告" passes its picture (address and length) last, after the five
// flags, although the caller gives it third after the two texts.
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

namespace {

using detail::Plain;

struct SearchModeDefault {
  static void Prepare(int64_t, int64_t, int32_t& mode) noexcept {
    if (mode < 0 || mode > 2) mode = 1;
  }
};

struct AnnouncementPictureLast {
  // account, group, title, content, video, popUp .. promptCardEdit, picture
  using Wire = detail::Pass<0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4>;
};

}  // namespace

#undef XT_UNIT_GroupAdmin
#define XT_UNIT_GroupAdmin(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
