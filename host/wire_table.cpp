/*
 * Turns the enumerators that describe a call's arguments, results, records and families into fixed
 * display names. Each lookup is a switch over string literals, so the returned views stay valid
 * for the whole run and nothing is allocated. KindLabel combines two of the lookups into a new
 * string for one argument.
 */
#include "host/wire_table.h"

namespace xt::host {

// A leading "&" marks the Ref kinds and a trailing "[]" the array ones. The record kinds say only
// "Record" here; KindLabel adds which record it is.
std::string_view KindName(ArgKind kind) noexcept {
  switch (kind) {
    case ArgKind::Int32: return "int32";
    case ArgKind::Int64: return "int64";
    case ArgKind::Double: return "double";
    case ArgKind::Bool: return "bool";
    case ArgKind::Text: return "Text";
    case ArgKind::Bytes: return "Bytes";
    case ArgKind::Int32Ref: return "&int32";
    case ArgKind::Int64Ref: return "&int64";
    case ArgKind::TextRef: return "&Text";
    case ArgKind::BytesRef: return "&Bytes";
    case ArgKind::RecordRef: return "&Record";
    case ArgKind::RecordArrayRef: return "&Record[]";
    case ArgKind::Int64ArrayRef: return "&int64[]";
    case ArgKind::Routine: return "routine";
  }
  // Reached only by a value that matches no case. With no default label, a compiler that checks
  // switches over enums can point out an enumerator that was added without a name.
  return "?";
}

// Kinds that also exist as arguments are spelled as in KindName, so an int32 reads the same on
// both sides of a call.
std::string_view ResultKindName(ResultKind kind) noexcept {
  switch (kind) {
    case ResultKind::None: return "none";
    case ResultKind::Text: return "Text";
    case ResultKind::Bool: return "bool";
    case ResultKind::Int32: return "int32";
    case ResultKind::Int64: return "int64";
    case ResultKind::Address: return "address";
  }
  return "?";
}

std::string_view RecordKindName(RecordKind kind) noexcept {
  switch (kind) {
    // Empty rather than "none", unlike ResultKindName: an argument without a record has nothing to
    // show.
    case RecordKind::None: return "";
    case RecordKind::FriendInfo: return "FriendInfo";
    case RecordKind::GroupListItem: return "GroupListItem";
    case RecordKind::GroupMemberInfo: return "GroupMemberInfo";
    case RecordKind::DiscussionMemberInfo: return "DiscussionMemberInfo";
    case RecordKind::ForwardedMessage: return "ForwardedMessage";
    case RecordKind::GroupInfo: return "GroupInfo";
    case RecordKind::WalletInfo: return "WalletInfo";
    case RecordKind::OrderDetail: return "OrderDetail";
    case RecordKind::PaymentVerification: return "PaymentVerification";
    case RecordKind::GroupFileItem: return "GroupFileItem";
    case RecordKind::UnclaimedRedPacket: return "UnclaimedRedPacket";
    case RecordKind::GroupMemberBrief: return "GroupMemberBrief";
    case RecordKind::GroupMemberDetail: return "GroupMemberDetail";
    case RecordKind::ProfileDisplaySettings: return "ProfileDisplaySettings";
    case RecordKind::LoginDeviceInfo: return "LoginDeviceInfo";
    case RecordKind::SubscriptionAccountItem: return "SubscriptionAccountItem";
    case RecordKind::DiscussionGroupItem: return "DiscussionGroupItem";
    case RecordKind::GroupAppItem: return "GroupAppItem";
    case RecordKind::GroupCollectionItem: return "GroupCollectionItem";
    case RecordKind::GroupCollectionStatus: return "GroupCollectionStatus";
  }
  return "?";
}

// These are phrases for a reader, not the enumerators' spellings: Friends gives "friends and
// profile".
std::string_view FamilyName(Family family) noexcept {
  switch (family) {
    case Family::Messaging: return "messaging";
    case Family::Media: return "media";
    case Family::Friends: return "friends and profile";
    case Family::Groups: return "groups";
    case Family::Administration: return "group administration";
    case Family::Files: return "group files";
    case Family::Payments: return "red packets and payments";
    case Family::Accounts: return "accounts, keys and cookies";
    case Family::Framework: return "framework";
  }
  return "?";
}

std::string KindLabel(const ArgShape& arg) {
  std::string label(KindName(arg.kind));
  // Only these two kinds use `record`; for the others it is ignored. A RecordArrayRef of GroupInfo
  // becomes "&Record[](GroupInfo)", while an Int32Ref stays "&int32".
  if (arg.kind == ArgKind::RecordRef || arg.kind == ArgKind::RecordArrayRef) {
    label += '(';
    label += RecordKindName(arg.record);
    label += ')';
  }
  return label;
}

}  // namespace xt::host
