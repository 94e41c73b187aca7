// Red packet and payment operations. All are plain calls (the optional PaymentVerification record of the red
// packets, transfers and payments is a scratch record when left out), except that "余额提现" takes its arguments as
// account, amount, password, card and hands the host the password last. Nothing here logs or keeps a password.
#include "hostapi/detail/invoke.h"

namespace xt::hostapi {

namespace {

using detail::Plain;

using UnclaimedInGroup = detail::GroupList<UnclaimedRedPacket, false>;
using UnclaimedInDiscussion = detail::GroupList<UnclaimedRedPacket, false>;

struct WithdrawalOrder {
  // account, amount, card, password
  using Wire = detail::Pass<0, 1, 3, 2>;
};

}  // namespace

#undef XT_UNIT_Payments
#define XT_UNIT_Payments(...) XT_DEFINE_HOST_OPERATION(__VA_ARGS__)
#include "hostapi/operation_table.inc"

}  // namespace xt::hostapi
