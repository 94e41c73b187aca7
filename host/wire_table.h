// The host's own wire table: every host API function a plugin may call, with its arguments after the PluginKey
// exactly as they cross the wire and its result kind.
//
// This table is the substitute host's independent statement of the host API. It is written once, as rows, and
// everything else on the host side is expanded from it: the stand-in functions (host/stand_in_functions.cpp), the
// decoding of recorded calls for display (host/display.cpp) and the table in docs/xingtang-host.md (printed by
// `xingtang-host --list-api=markdown` and compared with the page by a test). Adding a host function is one row.
//
// Wire forms of the argument kinds (the PluginKey, a Text, always comes first and is not listed):
//   Int32, Bool      one 32-bit value (Bool: 1 or 0)
//   Int64, Double    one 64-bit value (on i686 two 32-bit words, low word first)
//   Text             pointer to a zero-terminated code page 936 string, never null
//   Bytes            two arguments: address of the first data byte (0 when empty) and the length as int32
//   Int32Ref ... Int64ArrayRef
//                    the address of a variable of the caller's; the host may read it and may store a new value
//   Routine          the address of a routine of the caller's (XtFileDownloadRoutine), 0 when there is none
// Result kinds: Text (a pointer the host keeps alive; the caller copies it at once), Bool and Int32 (32 bits),
// Int64, Address (pointer width: 32 bits on i686, the full width on x86_64), None.
//
// Everything here is constexpr data, usable at compile time and thread-safe to read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace xt::host {

// ---------------------------------------------------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------------------------------------------------
enum class ArgKind : uint8_t {
  Int32,
  Int64,
  Double,
  Bool,
  Text,
  Bytes,
  Int32Ref,
  Int64Ref,
  TextRef,
  BytesRef,
  RecordRef,
  RecordArrayRef,
  Int64ArrayRef,
  Routine,
};

enum class ResultKind : uint8_t { None, Text, Bool, Int32, Int64, Address };

// Record kinds that cross the interface behind &Record and &Record[] arguments. Their layouts are the host's; the
// few fields that are known are in host/record_layout.h.
enum class RecordKind : uint8_t {
  None,
  FriendInfo,
  GroupListItem,
  GroupMemberInfo,
  DiscussionMemberInfo,
  ForwardedMessage,
  GroupInfo,
  WalletInfo,
  OrderDetail,
  PaymentVerification,
  GroupFileItem,
  UnclaimedRedPacket,
  GroupMemberBrief,
  GroupMemberDetail,
  ProfileDisplaySettings,
  LoginDeviceInfo,
  SubscriptionAccountItem,
  DiscussionGroupItem,
  GroupAppItem,
  GroupCollectionItem,
  GroupCollectionStatus,
};

// The family a host function belongs to, for the documentation.
enum class Family : uint8_t { Messaging, Media, Friends, Groups, Administration, Files, Payments, Accounts, Framework };

// Argument and result flags.
inline constexpr uint8_t kOptional = 1;  // the caller may leave it out; the wire still carries a value (0, "", a
                                         // scratch variable's address)
inline constexpr uint8_t kSecret = 2;    // a password, key, cookie or code: masked in everything the host prints
inline constexpr uint8_t kPicture = 4;   // media content the substitute host saves to its output folder
inline constexpr uint8_t kVoice = 8;
inline constexpr uint8_t kVideo = 16;
inline constexpr uint8_t kMedia = kPicture | kVoice | kVideo;

// ---------------------------------------------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------------------------------------------
struct ArgShape {
  ArgKind kind = ArgKind::Int32;
  RecordKind record = RecordKind::None;  // for RecordRef and RecordArrayRef
  uint8_t flags = 0;
  const char* role = nullptr;  // what the argument is ("account", "group"); null when only its kind is known
};

inline constexpr std::size_t kMaxArguments = 12;

// Whether a plugin asks permission for a function ("data.needapilist" of its information reply) before it calls it.
// A plugin calls without asking the functions that no permission catalogue numbers: the registration question, the
// permission question itself and the framework's own utilities (the rows marked Unasked below).
enum class Permission : uint8_t { Asked, NotNeeded };

struct HostFunction {
  const char* name = "";  // the API name in UTF-8, exactly as the description names it (converted to code page 936)
  Family family = Family::Framework;
  ResultKind result = ResultKind::None;
  uint8_t resultFlags = 0;  // kSecret: the result is a key or cookie
  Permission permission = Permission::Asked;
  std::array<ArgShape, kMaxArguments> arguments{};
  std::size_t count = 0;

  constexpr HostFunction(const char* apiName, Family fam, ResultKind res, std::initializer_list<ArgShape> args,
                         uint8_t resFlags = 0)
      : name(apiName), family(fam), result(res), resultFlags(resFlags) {
    for (const ArgShape& arg : args) arguments[count++] = arg;
  }
};

// Row builders: the kind, then the role, then flags. Records also name their kind.
namespace row {
constexpr ArgShape I32(const char* role = nullptr, uint8_t flags = 0) { return {ArgKind::Int32, RecordKind::None, flags, role}; }
constexpr ArgShape I64(const char* role = nullptr, uint8_t flags = 0) { return {ArgKind::Int64, RecordKind::None, flags, role}; }
constexpr ArgShape F64(const char* role = nullptr, uint8_t flags = 0) { return {ArgKind::Double, RecordKind::None, flags, role}; }
constexpr ArgShape Bool(const char* role = nullptr, uint8_t flags = 0) { return {ArgKind::Bool, RecordKind::None, flags, role}; }
constexpr ArgShape Txt(const char* role = nullptr, uint8_t flags = 0) { return {ArgKind::Text, RecordKind::None, flags, role}; }
constexpr ArgShape Bin(const char* role = nullptr, uint8_t flags = 0) { return {ArgKind::Bytes, RecordKind::None, flags, role}; }
constexpr ArgShape RefI32(const char* role, uint8_t flags = 0) { return {ArgKind::Int32Ref, RecordKind::None, flags, role}; }
constexpr ArgShape RefI64(const char* role, uint8_t flags = 0) { return {ArgKind::Int64Ref, RecordKind::None, flags, role}; }
constexpr ArgShape RefTxt(const char* role, uint8_t flags = 0) { return {ArgKind::TextRef, RecordKind::None, flags, role}; }
constexpr ArgShape RefBin(const char* role, uint8_t flags = 0) { return {ArgKind::BytesRef, RecordKind::None, flags, role}; }
constexpr ArgShape RefRec(RecordKind kind, const char* role, uint8_t flags = 0) { return {ArgKind::RecordRef, kind, flags, role}; }
constexpr ArgShape RefRecs(RecordKind kind, const char* role, uint8_t flags = 0) { return {ArgKind::RecordArrayRef, kind, flags, role}; }
constexpr ArgShape RefI64s(const char* role, uint8_t flags = 0) { return {ArgKind::Int64ArrayRef, RecordKind::None, flags, role}; }
constexpr ArgShape Routine(const char* role, uint8_t flags = 0) { return {ArgKind::Routine, RecordKind::None, flags, role}; }

// A row a plugin calls without asking permission for it.
constexpr HostFunction Unasked(HostFunction function) {
  function.permission = Permission::NotNeeded;
  return function;
}

// The three argument shapes of the red-packet operations; `target` is the group, friend or discussion group.
// The Text before the trailing card number is the payment password.
constexpr std::initializer_list<ArgShape> kRedPacketA = {
    I64("account"), I32("count"), I32("amount"), I64("target"), Txt("greeting"), Txt("password", kSecret),
    I32("card", kOptional), RefRec(RecordKind::PaymentVerification, "verification", kOptional)};
constexpr std::initializer_list<ArgShape> kRedPacketB = {
    I64("account"), I32("count"), I32("amount"), I64("target"), Txt("greeting"), I32(nullptr, kOptional),
    Txt("password", kSecret), I32("card", kOptional), RefRec(RecordKind::PaymentVerification, "verification", kOptional)};
constexpr std::initializer_list<ArgShape> kRedPacketC = {
    I64("account"), I32("count"), I32("amount"), I64("target"), Txt("greeting"), Txt(), Bool(nullptr, kOptional),
    Txt("password", kSecret), I32("card", kOptional), RefRec(RecordKind::PaymentVerification, "verification", kOptional)};
}  // namespace row

// ---------------------------------------------------------------------------------------------------------------------
// The table, in the order of the plugin binding's operations; "框架正在初始化" (asked during registration) first.
// ---------------------------------------------------------------------------------------------------------------------
// clang-format off
namespace row {
using F = Family;
using R = ResultKind;
using K = RecordKind;
inline constexpr uint8_t O = kOptional;
inline constexpr uint8_t S = kSecret;

inline constexpr HostFunction kTable[] = {
  Unasked({"框架正在初始化", F::Framework, R::Bool, {}}),
  {"输出日志", F::Framework, R::Text, {Txt("text"), I32(nullptr, O), I32(nullptr, O)}},
  {"发送好友消息", F::Messaging, R::Text, {I64("account"), I64("friendAccount"), Txt("message"), RefI64("out1", O), RefI32("out2", O)}},
  {"发送群消息", F::Messaging, R::Text, {I64("account"), I64("group"), Txt("message"), Bool("flag", O)}},
  {"发送群临时消息", F::Messaging, R::Text, {I64("account"), I64("group"), I64("member"), Txt("message"), RefI64("out1", O), RefI32("out2", O)}},
  {"添加好友", F::Friends, R::Text, {I64("account"), I64("userAccount"), Txt(), Txt()}},
  {"添加群", F::Groups, R::Text, {I64("account"), I64("group"), Txt()}},
  {"删除好友", F::Friends, R::Text, {I64("account"), I64("friendAccount")}},
  {"置屏蔽好友", F::Friends, R::Text, {I64("account"), I64("friendAccount"), Bool("on")}},
  {"置特别关心好友", F::Friends, R::Text, {I64("account"), I64("friendAccount"), Bool("on")}},
  {"发送好友json消息", F::Messaging, R::Text, {I64("account"), I64("friendAccount"), Txt("json"), RefI64("out1", O), RefI32("out2", O)}},
  {"发送群json消息", F::Messaging, R::Text, {I64("account"), I64("group"), Txt("json"), Bool("flag", O)}},
  {"上传好友图片", F::Media, R::Text, {I64("account"), I64("friendAccount"), Bool("flag", O), Bin("picture", kPicture)}},
  {"上传群图片", F::Media, R::Text, {I64("account"), I64("group"), Bool("flag", O), Bin("picture", kPicture)}},
  {"上传好友语音", F::Media, R::Text, {I64("account"), I64("friendAccount"), I32(nullptr, O), Txt(nullptr, O), Bin("voice", kVoice)}},
  {"上传群语音", F::Media, R::Text, {I64("account"), I64("group"), I32(nullptr, O), Txt(nullptr, O), Bin("voice", kVoice)}},
  {"上传头像", F::Media, R::Text, {I64("account"), Bin("picture", kPicture)}},
  {"设置群名片", F::Administration, R::Text, {I64("account"), I64("group"), I64("member"), Txt("card")}},
  {"取昵称_从缓存", F::Friends, R::Text, {Txt()}},
  {"强制取昵称", F::Friends, R::Text, {I64("account"), Txt()}},
  {"取群名称_从缓存", F::Groups, R::Text, {Txt()}},
  {"获取skey", F::Accounts, R::Text, {I64("account")}, S},
  {"获取pskey", F::Accounts, R::Text, {I64("account"), Txt()}, S},
  {"获取clientkey", F::Accounts, R::Text, {I64("account")}, S},
  {"取框架QQ", F::Framework, R::Text, {}},
  {"取好友列表", F::Friends, R::Int32, {I64("account"), RefRecs(K::FriendInfo, "records")}},
  {"取群列表", F::Groups, R::Int32, {I64("account"), RefRecs(K::GroupListItem, "records")}},
  {"取群成员列表", F::Groups, R::Int32, {I64("account"), I64("group"), RefRecs(K::GroupMemberInfo, "records")}},
  {"设置管理员", F::Administration, R::Bool, {I64("account"), I64("group"), I64("member"), Bool("on")}},
  {"取管理层列表", F::Groups, R::Text, {I64("account"), I64("group")}},
  {"取群名片", F::Groups, R::Text, {I64("account"), I64("group"), I64("member")}},
  {"取个性签名", F::Friends, R::Text, {I64("account"), I64("userAccount")}},
  {"修改昵称", F::Friends, R::Bool, {I64("account"), Txt("nickname")}},
  {"修改个性签名", F::Friends, R::Bool, {I64("account"), Txt("signature"), Txt(nullptr, O)}},
  {"删除群成员", F::Administration, R::Bool, {I64("account"), I64("group"), I64("member"), Bool()}},
  {"禁言群成员", F::Administration, R::Bool, {I64("account"), I64("group"), I64("member"), I32()}},
  {"退群", F::Groups, R::Bool, {I64("account"), I64("group")}},
  {"解散群", F::Administration, R::Bool, {I64("account"), I64("group")}},
  {"上传群头像", F::Media, R::Bool, {I64("account"), I64("group"), Bin("picture", kPicture)}},
  {"全员禁言", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_发起新的群聊", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_发起临时会话", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_上传文件", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_上传相册", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_邀请好友加群", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_匿名聊天", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_坦白说", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_新成员查看历史消息", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_邀请方式设置", F::Administration, R::Bool, {I64("account"), I64("group"), I32()}},
  {"撤回消息_群聊", F::Messaging, R::Bool, {I64("account"), I64("group"), I64(), I32()}},
  {"撤回消息_私聊本身", F::Messaging, R::Bool, {I64("account"), I64("friendAccount"), I64(), I32(), I32()}},
  {"设置位置共享", F::Accounts, R::Bool, {I64("account"), I64(), F64(), F64(), Bool("on")}},
  {"上报当前位置", F::Accounts, R::Bool, {I64("account"), I64(), F64(), F64()}},
  {"是否被禁言", F::Groups, R::Int64, {I64("account"), I64("group")}},
  {"处理群验证事件", F::Administration, R::None, {I64("account"), I64("group"), I64(), I64(), I32(), I32(), Txt(nullptr, O)}},
  {"处理好友验证事件", F::Friends, R::None, {I64("account"), I64(), I64(), I32()}},
  {"查看转发聊天记录内容", F::Messaging, R::None, {I64("account"), Txt(), RefRecs(K::ForwardedMessage, "records")}},
  {"上传群文件", F::Files, R::Text, {I64("account"), I64("group"), Txt(), Txt(nullptr, O)}},
  {"创建群文件夹", F::Files, R::Text, {I64("account"), I64("group"), Txt("folder")}},
  {"重命名群文件夹", F::Files, R::Text, {I64("account"), I64("group"), Txt(), Txt()}},
  {"删除群文件夹", F::Files, R::Text, {I64("account"), I64("group"), Txt()}},
  {"删除群文件", F::Files, R::Text, {I64("account"), I64("group"), Txt(), Txt(nullptr, O)}},
  {"保存文件到微云", F::Files, R::Text, {I64("account"), I64("group"), Txt()}},
  {"移动群文件", F::Files, R::Text, {I64("account"), I64("group"), Txt(), Txt(nullptr, O), Txt(nullptr, O)}},
  {"取群文件列表", F::Files, R::Text, {I64("account"), I64("group"), Txt(nullptr, O), RefRecs(K::GroupFileItem, "records")}},
  {"设置在线状态", F::Accounts, R::Bool, {I64("account"), I32(), I32(nullptr, O), I32(nullptr, O)}},
  Unasked({"api是否有权限", F::Framework, R::Bool, {Txt("api")}}),
  Unasked({"取插件数据目录", F::Framework, R::Text, {}}),
  {"QQ点赞", F::Friends, R::Text, {I64("account"), I64("userAccount")}},
  {"取图片下载地址", F::Media, R::Text, {Txt(), I64(), I64()}},
  {"查询好友信息", F::Friends, R::Bool, {I64("account"), I64("userAccount"), RefRec(K::FriendInfo, "out")}},
  {"查询群信息", F::Groups, R::Bool, {I64("account"), I64("group"), RefRec(K::GroupInfo, "out")}},
  {"框架重启", F::Framework, R::None, {}},
  {"群文件转发至群", F::Files, R::Bool, {I64("account"), I64("group"), I64(), Txt()}},
  {"群文件转发至好友", F::Files, R::Bool, {I64("account"), I64("group"), I64(), Txt(), Txt(), I64(), RefI32("out1", O), RefI64("out2", O), RefI32("out3", O)}},
  {"好友文件转发至好友", F::Files, R::Bool, {I64("account"), I64("friendAccount"), Txt(), Txt(), I64(), RefI32("out1", O), RefI64("out2", O), RefI32("out3", O)}},
  {"置群消息接收", F::Groups, R::Bool, {I64("account"), I64("group"), I32()}},
  {"发送免费礼物", F::Messaging, R::Text, {I64("account"), I64("group"), I64("member"), I32()}},
  {"取好友在线状态", F::Friends, R::Text, {I64("account"), I64("friendAccount")}},
  {"取QQ钱包个人信息", F::Payments, R::Text, {I64("account"), RefRec(K::WalletInfo, "out")}},
  {"获取订单详情", F::Payments, R::Text, {I64("account"), Txt(), RefRec(K::OrderDetail, "out")}},
  {"提交支付验证码", F::Payments, R::Text, {I64("account"), RefRec(K::PaymentVerification, "verification"), Txt(nullptr, S), Txt(nullptr, S)}},
  {"分享音乐", F::Messaging, R::Bool, {I64("account"), I64("target"), Txt(), Txt(), Txt(), Txt(), Txt(nullptr, O), I32(nullptr, O), I32(nullptr, O)}},
  {"更改群聊消息内容", F::Messaging, R::Bool, {I32(), Txt("content")}},
  {"更改私聊消息内容", F::Messaging, R::Bool, {I32(), Txt("content")}},
  {"群聊口令红包", F::Payments, R::Text, kRedPacketA},
  {"群聊拼手气红包", F::Payments, R::Text, kRedPacketB},
  {"群聊普通红包", F::Payments, R::Text, kRedPacketB},
  {"群聊画图红包", F::Payments, R::Text, kRedPacketA},
  {"群聊语音红包", F::Payments, R::Text, kRedPacketA},
  {"群聊接龙红包", F::Payments, R::Text, kRedPacketA},
  {"群聊专属红包", F::Payments, R::Text, kRedPacketC},
  {"好友口令红包", F::Payments, R::Text, kRedPacketA},
  {"好友普通红包", F::Payments, R::Text, kRedPacketB},
  {"好友画图红包", F::Payments, R::Text, kRedPacketA},
  {"好友语音红包", F::Payments, R::Text, kRedPacketA},
  {"好友接龙红包", F::Payments, R::Text, kRedPacketA},
  {"设置专属头衔", F::Administration, R::Bool, {I64("account"), I64("group"), I64("member"), Txt("title")}},
  {"下线指定QQ", F::Accounts, R::Bool, {I64("account")}},
  {"登录指定QQ", F::Accounts, R::Bool, {I64("account")}},
  {"取群未领红包", F::Payments, R::Int32, {I64("account"), I64("group"), RefRecs(K::UnclaimedRedPacket, "records")}},
  {"发送输入状态", F::Messaging, R::Bool, {I64("account"), I64("friendAccount"), I32(nullptr, O)}},
  {"修改资料", F::Friends, R::Bool, {I64("account"), Txt("profile")}},
  {"取群文件下载地址", F::Files, R::Text, {I64("account"), I64("group"), Txt(), Txt()}},
  {"打好友电话", F::Messaging, R::None, {I64("account"), I64("friendAccount")}},
  {"头像双击_好友", F::Messaging, R::Bool, {I64("account"), I64("friendAccount")}},
  {"头像双击_群", F::Messaging, R::Bool, {I64("account"), I64("group"), I64("member")}},
  {"取群成员简略信息", F::Groups, R::Text, {I64("account"), I64("group"), RefRec(K::GroupMemberBrief, "out")}},
  {"群聊置顶", F::Groups, R::Bool, {I64("account"), I64("group"), Bool("on", O)}},
  {"私聊置顶", F::Friends, R::Bool, {I64("account"), I64("friendAccount"), Bool("on")}},
  {"取加群链接", F::Groups, R::Text, {I64("account"), I64("group")}},
  {"设为精华", F::Administration, R::Bool, {I64("account"), I64("group"), I32(), I64()}},
  {"群权限_设置群昵称规则", F::Administration, R::Bool, {I64("account"), I64("group"), Txt("rule")}},
  {"群权限_设置群发言频率", F::Administration, R::Bool, {I64("account"), I64("group"), I32()}},
  {"群权限_设置群查找方式", F::Administration, R::Bool, {I64("account"), I64("group"), I32(nullptr, O)}},
  {"邀请好友加群", F::Groups, R::Bool, {I64("account"), I64("group"), I64("friendAccount"), I64(nullptr, O)}},
  {"置群内消息通知", F::Groups, R::Bool, {I64("account"), I64("group"), I64(), I32(nullptr, O)}},
  {"修改群名称", F::Administration, R::Bool, {I64("account"), I64("group"), Txt("name")}},
  Unasked({"重载自身", F::Framework, R::None, {Txt(nullptr, O)}}),
  {"下线其他设备", F::Accounts, R::None, {I64("account"), Bool(nullptr, O), I32(nullptr, O)}},
  {"登录网页取ck", F::Accounts, R::Bool, {I64("account"), Txt(), Txt(), Txt(), RefTxt("out", S)}},
  {"发送群公告", F::Administration, R::Text, {I64("account"), I64("group"), Txt(), Txt(), Txt(nullptr, O), Bool(nullptr, O), Bool(nullptr, O), Bool(nullptr, O), Bool(nullptr, O), Bool(nullptr, O), Bin("picture", O | kPicture)}},
  Unasked({"取框架版本", F::Framework, R::Text, {}}),
  {"取群成员信息", F::Groups, R::Text, {I64("account"), I64("group"), I64("member"), RefRec(K::GroupMemberDetail, "out")}},
  {"取钱包cookie", F::Accounts, R::Text, {I64("account")}, S},
  {"取群网页cookie", F::Accounts, R::Text, {I64("account")}, S},
  {"转账", F::Payments, R::Text, {I64("account"), I32("amount"), I64("target"), Txt(nullptr, O), I32(), Txt("password", S), I32("card", O), RefRec(K::PaymentVerification, "verification", O)}},
  {"余额提现", F::Payments, R::Text, {I64("account"), I32(), I32(), Txt("password", S)}},
  {"取收款链接", F::Payments, R::Text, {I64("account"), I32(nullptr, O), Txt()}},
  {"取群小视频下载地址", F::Media, R::Text, {I64("account"), I64("group"), I64(), Txt(), Txt(), Txt()}},
  {"取私聊小视频下载地址", F::Media, R::Text, {I64("account"), I64("friendAccount"), Txt(), Txt(), Txt()}},
  {"上传小视频", F::Media, R::Text, {I64("account"), I64("target"), Txt(), Bin("video", kVideo)}},
  {"发送好友xml消息", F::Messaging, R::Text, {I64("account"), I64("friendAccount"), Txt("xml"), RefI64("out1", O), RefI32("out2", O)}},
  {"发送群xml消息", F::Messaging, R::Text, {I64("account"), I64("group"), Txt("xml"), Bool("flag", O)}},
  {"取群成员概况", F::Groups, R::Text, {I64("account"), I64("group")}},
  {"添加好友_取验证类型", F::Friends, R::Text, {I64("account"), I64("userAccount")}},
  {"群聊打卡", F::Groups, R::Text, {I64("account"), I64("group")}},
  {"群聊签到", F::Groups, R::Bool, {I64("account"), I64("group"), Txt("form", O)}},
  {"置群聊备注", F::Groups, R::Bool, {I64("account"), I64("group"), Txt("remark")}},
  {"红包转发", F::Payments, R::Text, {I64("account"), Txt(), I64(), I32()}},
  {"发送数据包", F::Accounts, R::Bool, {I64("account"), I32(), I32(nullptr, O), RefBin("packet")}},
  {"请求ssoseq", F::Accounts, R::Int32, {I64("account")}},
  {"取sessionkey", F::Accounts, R::Text, {I64("account")}, S},
  {"获取bkn_gtk", F::Accounts, R::Text, {I64("account"), Txt(nullptr, O)}, S},
  {"置好友验证方式", F::Friends, R::Bool, {I64("account"), I32(), Txt(nullptr, O)}},
  {"上传照片墙图片", F::Media, R::Text, {I64("account"), Bin("picture", kPicture)}},
  {"付款", F::Payments, R::Text, {I64("account"), Txt(nullptr, S), I32("card", O), Txt("password", S), RefRec(K::PaymentVerification, "verification", O)}},
  {"修改支付密码", F::Payments, R::Text, {I64("account"), Txt("password", S), Txt("newPassword", S)}},
  {"账号搜索", F::Friends, R::Text, {I64("account"), Txt()}},
  {"添加群_取验证类型", F::Groups, R::Text, {I64("account"), I64("group")}},
  {"获取红包领取详情", F::Payments, R::Text, {I64("account"), I64(nullptr, O), Txt(), I32()}},
  {"取好友文件下载地址", F::Files, R::Text, {I64("account"), Txt(), Txt()}},
  {"删除群成员_批量", F::Administration, R::Bool, {I64("account"), I64("group"), RefI64s("members"), Bool()}},
  {"取扩列资料", F::Friends, R::Text, {I64("account"), I64("userAccount")}},
  {"取资料展示设置", F::Friends, R::Text, {I64("account"), I64("userAccount"), RefRec(K::ProfileDisplaySettings, "out")}},
  {"设置资料展示", F::Friends, R::Text, {I64("account"), RefRec(K::ProfileDisplaySettings, "settings")}},
  {"获取当前登录设备信息", F::Accounts, R::Text, {I64("account"), RefRec(K::LoginDeviceInfo, "out")}},
  {"提取图片文字", F::Media, R::Bool, {I64("account"), Txt("picture"), RefTxt("out")}},
  Unasked({"取插件文件名", F::Framework, R::Text, {}}),
  Unasked({"TEA加密", F::Accounts, R::None, {RefBin("bytes1", S), RefBin("bytes2", S)}}),
  Unasked({"TEA解密", F::Accounts, R::None, {RefBin("bytes1", S), RefBin("bytes2", S)}}),
  Unasked({"红包数据加密", F::Payments, R::Text, {Txt(), I32()}}),
  Unasked({"红包数据解密", F::Payments, R::Text, {Txt(), I32(nullptr, O)}}),
  Unasked({"红包msgno计算", F::Payments, R::Text, {I64()}}),
  {"取消精华", F::Administration, R::Bool, {I64("account"), I64("group"), I32(), I64()}},
  {"群权限_设置加群方式", F::Administration, R::Bool, {I64("account"), I64("group"), I32(nullptr, O), Txt(nullptr, O), Txt(nullptr, O)}},
  {"群权限_群幸运字符", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"群权限_一起写", F::Administration, R::Bool, {I64("account"), I64("group"), Bool("on")}},
  {"取QQ空间cookie", F::Accounts, R::Text, {I64("account")}, S},
  Unasked({"框架是否为单Q", F::Framework, R::Bool, {}}),
  {"修改指定QQ缓存密码", F::Accounts, R::Bool, {I64("account"), Txt("password", S)}},
  {"处理群验证事件_风险号", F::Administration, R::None, {I64("account"), I64("group"), I64(), I64(), I32(), I32(), Txt(nullptr, O)}},
  {"查询网址安全性", F::Framework, R::Int32, {I64("account"), Txt("address")}},
  {"消息合并转发至好友", F::Messaging, R::Text, {I64("account"), I64("friendAccount"), RefRecs(K::ForwardedMessage, "messages"), RefI64("out1", O), RefI32("out2", O), Txt(nullptr, O)}},
  {"消息合并转发至群", F::Messaging, R::Text, {I64("account"), I64("group"), RefRecs(K::ForwardedMessage, "messages"), Bool("flag", O), Txt(nullptr, O)}},
  Unasked({"取卡片消息代码", F::Messaging, R::Text, {Txt()}}),
  {"禁言群匿名", F::Administration, R::Bool, {I64("account"), I64("group"), Txt(), RefBin("bytes"), I32()}},
  Unasked({"置文件下载", F::Files, R::Int32, {Txt(), Txt(), Routine("progress", O), Txt(nullptr, O), I32(nullptr, O)}}),
  {"领取私聊普通红包", F::Payments, R::Text, {I64("account"), I64("friendAccount"), Txt(), I32(nullptr, O)}},
  {"领取群聊专属红包", F::Payments, R::Text, {I64("account"), I64("group"), I64(), Txt()}},
  Unasked({"加载网页", F::Framework, R::Bool, {Txt()}}),
  Unasked({"压缩包_7za解压", F::Framework, R::None, {Txt(), Txt(), Txt(), Bool()}}),
  Unasked({"压缩包_7za压缩", F::Framework, R::None, {Txt(), Txt(), Txt(), I32(), Txt()}}),
  {"发送讨论组消息", F::Messaging, R::Text, {I64("account"), I64("discussion"), Txt("message")}},
  {"发送讨论组json消息", F::Messaging, R::Text, {I64("account"), I64("discussion"), Txt("json")}},
  {"发送讨论组xml消息", F::Messaging, R::Text, {I64("account"), I64("discussion"), Txt("xml")}},
  {"发送讨论组临时消息", F::Messaging, R::Text, {I64("account"), I64("discussion"), I64("member"), Txt("message"), RefI64("out1", O), RefI32("out2", O)}},
  {"撤回消息_讨论组", F::Messaging, R::Bool, {I64("account"), I64("discussion"), I64(), I32()}},
  {"回复QQ咨询会话", F::Messaging, R::Text, {I64("account"), I64(), RefBin("bytes"), Txt("message"), RefI64("out1", O), RefI32("out2", O)}},
  {"发送订阅号私聊消息", F::Messaging, R::Text, {I64("account"), I64("subscription"), Txt("message"), RefI64("out1", O), RefI32("out2", O)}},
  {"取讨论组名称_从缓存", F::Groups, R::Text, {Txt()}},
  {"修改讨论组名称", F::Groups, R::Bool, {I64("account"), I64("discussion"), Txt("name")}},
  {"取讨论组成员列表", F::Groups, R::Int32, {I64("account"), I64("discussion"), RefRecs(K::DiscussionMemberInfo, "records")}},
  {"强制取自身匿名Id", F::Groups, R::Int64, {I64("account"), I64("group")}},
  {"取订阅号列表", F::Friends, R::Int32, {I64("account"), RefRecs(K::SubscriptionAccountItem, "records")}},
  {"取讨论组列表", F::Groups, R::Int32, {I64("account"), RefRecs(K::DiscussionGroupItem, "records")}},
  {"邀请好友加群_批量", F::Groups, R::Bool, {I64("account"), I64("group"), RefI64s("friends"), I64(nullptr, O)}},
  {"邀请好友加入讨论组_批量", F::Groups, R::Bool, {I64("account"), I64("discussion"), RefI64s("friends"), I64(nullptr, O)}},
  Unasked({"取框架到期时间", F::Framework, R::Text, {}}),
  {"讨论组口令红包", F::Payments, R::Text, kRedPacketA},
  {"讨论组拼手气红包", F::Payments, R::Text, kRedPacketB},
  {"讨论组普通红包", F::Payments, R::Text, kRedPacketB},
  {"讨论组画图红包", F::Payments, R::Text, kRedPacketA},
  {"讨论组语音红包", F::Payments, R::Text, kRedPacketA},
  {"讨论组接龙红包", F::Payments, R::Text, kRedPacketA},
  {"讨论组专属红包", F::Payments, R::Text, kRedPacketC},
  {"领取讨论组专属红包", F::Payments, R::Text, {I64("account"), I64("discussion"), I64(), Txt()}},
  {"取讨论组未领红包", F::Payments, R::Int32, {I64("account"), I64("discussion"), RefRecs(K::UnclaimedRedPacket, "records")}},
  {"取讨论组文件下载地址", F::Files, R::Text, {I64("account"), I64("discussion"), Txt(), Txt()}},
  {"发送QQ咨询会话", F::Messaging, R::Text, {I64("account"), I64(), Txt("message"), RefI64("out1", O), RefI32("out2", O)}},
  {"创建群聊", F::Groups, R::Text, {I64("account"), RefI64s("friends"), I64(nullptr, O), RefI64("out")}},
  {"取群应用列表", F::Groups, R::Int32, {I64("account"), I64("group"), RefRecs(K::GroupAppItem, "records")}},
  {"退出讨论组", F::Groups, R::Bool, {I64("account"), I64("discussion")}},
  {"群验证消息接收设置", F::Groups, R::Bool, {I64("account"), I64("group"), I64(), Bool(nullptr, O)}},
  {"转让群", F::Administration, R::Bool, {I64("account"), I64("group"), I64("newOwner")}},
  {"修改好友备注", F::Friends, R::Bool, {I64("account"), I64("friendAccount"), Txt("remark")}},
  {"删除讨论组成员", F::Groups, R::Bool, {I64("account"), I64("discussion"), I64("member")}},
  {"讨论组文件转发至群", F::Files, R::Bool, {I64("account"), I64("discussion"), I64(), Txt(), Txt(), I64()}},
  {"讨论组文件转发至好友", F::Files, R::Bool, {I64("account"), I64("discussion"), I64(), Txt(), Txt(), I64(), RefI32("out1", O), RefI64("out2", O), RefI32("out3", O)}},
  Unasked({"取QQ头像", F::Media, R::Text, {I64("userAccount"), Bool(nullptr, O)}}),
  Unasked({"取群头像", F::Media, R::Text, {I64("group")}}),
  Unasked({"取大表情图片下载地址", F::Media, R::Text, {Txt(), I32(nullptr, O), I32(nullptr, O)}}),
  {"拉起群收款", F::Payments, R::Text, {I64("account"), I64("group"), RefRecs(K::GroupCollectionItem, "items"), Txt(), RefTxt("out", O)}},
  {"结束群收款", F::Payments, R::Text, {I64("account"), Txt()}},
  {"查询群收款状态", F::Payments, R::Text, {I64("account"), Txt(), RefRec(K::GroupCollectionStatus, "out", O)}},
  {"支付群收款", F::Payments, R::Text, {I64("account"), I64(), Txt(), I32(), Txt("password", S), I32("card", O), RefRec(K::PaymentVerification, "verification", O)}},
  {"消息合并转发至讨论组", F::Messaging, R::Text, {I64("account"), I64("discussion"), RefRecs(K::ForwardedMessage, "messages"), Txt(nullptr, O)}},
  {"群收款_催单", F::Payments, R::Text, {I64("account"), Txt()}},
  {"取好友Diy名片数据", F::Friends, R::Bool, {I64("account"), I64("friendAccount"), RefTxt("out")}},
  {"设置Diy名片", F::Friends, R::Text, {I64("account"), Txt()}},
  Unasked({"取框架主窗口句柄", F::Framework, R::Int32, {}}),
  {"好友生僻字红包", F::Payments, R::Text, kRedPacketA},
  {"群聊生僻字红包", F::Payments, R::Text, kRedPacketA},
  {"讨论组生僻字红包", F::Payments, R::Text, kRedPacketA},
  {"支付代付请求", F::Payments, R::Text, {I64("account"), Txt(), I32(), Txt("password", S), I32("card", O), RefRec(K::PaymentVerification, "verification", O)}},
  {"查询代付状态", F::Payments, R::Text, {I64("account"), Txt(), Txt()}},
  {"拉起代付", F::Payments, R::Text, {I64("account"), Txt(), Txt()}},
  {"取好友能量值与QID", F::Friends, R::Bool, {I64("account"), I64("friendAccount"), RefI32("out1", O), RefTxt("out2", O)}},
  Unasked({"创建青柚文本代码解析类对象", F::Framework, R::Address, {}}),
  {"文字转语音", F::Media, R::Text, {I64("account"), Txt("text"), RefBin("out")}},
  {"翻译", F::Framework, R::Text, {I64("account"), Txt(), Txt(), Txt(), RefTxt("out")}},
};
}  // namespace row
// clang-format on

inline constexpr const HostFunction* kHostFunctions = row::kTable;
inline constexpr std::size_t kHostFunctionCount = std::size(row::kTable);

// ---------------------------------------------------------------------------------------------------------------------
// Lookups and names
// ---------------------------------------------------------------------------------------------------------------------

// The row of an API name (UTF-8, exact), or nothing.
constexpr std::optional<std::size_t> FindHostFunction(std::string_view apiName) {
  for (std::size_t i = 0; i < kHostFunctionCount; ++i) {
    if (apiName == kHostFunctions[i].name) return i;
  }
  return std::nullopt;
}

// Bytes the argument occupies on the wire on this platform (a Bytes argument counts both of its parts).
constexpr std::size_t WireWidth(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int32:
    case ArgKind::Bool:
      return 4;
    case ArgKind::Int64:
    case ArgKind::Double:
      return 8;
    case ArgKind::Bytes:
      return sizeof(void*) + 4;
    default:
      return sizeof(void*);
  }
}

// Bytes the argument occupies on the i686 stack, whatever platform this is (for the documentation).
constexpr std::size_t I686WireWidth(ArgKind kind) {
  return kind == ArgKind::Int64 || kind == ArgKind::Double || kind == ArgKind::Bytes ? 8 : 4;
}

// Bytes of arguments a host function takes on the wire after the PluginKey (on i686: what it removes from the stack,
// minus the key's 4).
constexpr std::size_t WireArgumentBytes(const HostFunction& function) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < function.count; ++i) total += WireWidth(function.arguments[i].kind);
  return total;
}

// Names as the documentation and the log write them ("int64", "&Record[](FriendInfo)" is built by the caller).
std::string_view KindName(ArgKind kind) noexcept;
std::string_view ResultKindName(ResultKind kind) noexcept;
std::string_view RecordKindName(RecordKind kind) noexcept;
std::string_view FamilyName(Family family) noexcept;

// The full kind as the documentation writes it: "int64", "Bytes", "&Record[](FriendInfo)", "&int64[]".
std::string KindLabel(const ArgShape& arg);

}  // namespace xt::host
