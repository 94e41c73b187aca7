// The operation table as a whole: its order and names, the reference list of docs/hostapi.md, and every operation
// called against a host that offers nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "hostapi/operation_info.h"
#include "tests/hostapi/host_api_fixture.h"
#include "tests/hostapi/operation_sweep.h"
#include "tests/support/test_paths.h"

namespace xt::test {
namespace {

using hostapi::OperationInfo;
using hostapi::Operations;

std::string Utf8(std::u16string_view wide) {
  std::string utf8;
  for (std::size_t k = 0; k < wide.size(); ++k) {
    uint32_t code = wide[k];
    if (code >= 0xD800 && code < 0xDC00 && k + 1 < wide.size()) code = 0x10000 + ((code - 0xD800) << 10) + (wide[++k] - 0xDC00);
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

// The host's order of its operations, each known by its API name (the three voice operations by their own name).
const char* const kHostOrder[] = {
    "输出日志", "发送好友消息", "发送群消息", "发送群临时消息", "添加好友", "添加群",
    "删除好友", "置屏蔽好友", "置特别关心好友", "发送好友json消息", "发送群json消息", "上传好友图片",
    "上传群图片", "上传好友语音", "上传群语音", "上传头像", "VoiceToMp3", "VoiceToSilk",
    "VoiceToAmr", "设置群名片", "取昵称_从缓存", "强制取昵称", "取群名称_从缓存", "获取skey",
    "获取pskey", "获取clientkey", "取框架QQ", "取好友列表", "取群列表", "取群成员列表",
    "设置管理员", "取管理层列表", "取群名片", "取个性签名", "修改昵称", "修改个性签名",
    "删除群成员", "禁言群成员", "退群", "解散群", "上传群头像", "全员禁言",
    "群权限_发起新的群聊", "群权限_发起临时会话", "群权限_上传文件", "群权限_上传相册", "群权限_邀请好友加群", "群权限_匿名聊天",
    "群权限_坦白说", "群权限_新成员查看历史消息", "群权限_邀请方式设置", "撤回消息_群聊", "撤回消息_私聊本身", "设置位置共享",
    "上报当前位置", "是否被禁言", "处理群验证事件", "处理好友验证事件", "查看转发聊天记录内容", "上传群文件",
    "创建群文件夹", "重命名群文件夹", "删除群文件夹", "删除群文件", "保存文件到微云", "移动群文件",
    "取群文件列表", "设置在线状态", "api是否有权限", "取插件数据目录", "QQ点赞", "取图片下载地址",
    "查询好友信息", "查询群信息", "框架重启", "群文件转发至群", "群文件转发至好友", "好友文件转发至好友",
    "置群消息接收", "发送免费礼物", "取好友在线状态", "取QQ钱包个人信息", "获取订单详情", "提交支付验证码",
    "分享音乐", "更改群聊消息内容", "更改私聊消息内容", "群聊口令红包", "群聊拼手气红包", "群聊普通红包",
    "群聊画图红包", "群聊语音红包", "群聊接龙红包", "群聊专属红包", "好友口令红包", "好友普通红包",
    "好友画图红包", "好友语音红包", "好友接龙红包", "设置专属头衔", "下线指定QQ", "登录指定QQ",
    "取群未领红包", "发送输入状态", "修改资料", "取群文件下载地址", "打好友电话", "头像双击_好友",
    "头像双击_群", "取群成员简略信息", "群聊置顶", "私聊置顶", "取加群链接", "设为精华",
    "群权限_设置群昵称规则", "群权限_设置群发言频率", "群权限_设置群查找方式", "邀请好友加群", "置群内消息通知", "修改群名称",
    "重载自身", "下线其他设备", "登录网页取ck", "发送群公告", "取框架版本", "取群成员信息",
    "取钱包cookie", "取群网页cookie", "转账", "余额提现", "取收款链接", "取群小视频下载地址",
    "取私聊小视频下载地址", "上传小视频", "发送好友xml消息", "发送群xml消息", "取群成员概况", "添加好友_取验证类型",
    "群聊打卡", "群聊签到", "置群聊备注", "红包转发", "发送数据包", "请求ssoseq",
    "取sessionkey", "获取bkn_gtk", "置好友验证方式", "上传照片墙图片", "付款", "修改支付密码",
    "账号搜索", "添加群_取验证类型", "获取红包领取详情", "取好友文件下载地址", "删除群成员_批量", "取扩列资料",
    "取资料展示设置", "设置资料展示", "获取当前登录设备信息", "提取图片文字", "取插件文件名", "TEA加密",
    "TEA解密", "红包数据加密", "红包数据解密", "红包msgno计算", "取消精华", "群权限_设置加群方式",
    "群权限_群幸运字符", "群权限_一起写", "取QQ空间cookie", "框架是否为单Q", "修改指定QQ缓存密码", "处理群验证事件_风险号",
    "查询网址安全性", "消息合并转发至好友", "消息合并转发至群", "取卡片消息代码", "禁言群匿名", "置文件下载",
    "领取私聊普通红包", "领取群聊专属红包", "加载网页", "压缩包_7za解压", "压缩包_7za压缩", "发送讨论组消息",
    "发送讨论组json消息", "发送讨论组xml消息", "发送讨论组临时消息", "撤回消息_讨论组", "回复QQ咨询会话", "发送订阅号私聊消息",
    "取讨论组名称_从缓存", "修改讨论组名称", "取讨论组成员列表", "强制取自身匿名Id", "取订阅号列表", "取讨论组列表",
    "邀请好友加群_批量", "邀请好友加入讨论组_批量", "取框架到期时间", "讨论组口令红包", "讨论组拼手气红包", "讨论组普通红包",
    "讨论组画图红包", "讨论组语音红包", "讨论组接龙红包", "讨论组专属红包", "领取讨论组专属红包", "取讨论组未领红包",
    "取讨论组文件下载地址", "发送QQ咨询会话", "创建群聊", "取群应用列表", "退出讨论组", "群验证消息接收设置",
    "转让群", "修改好友备注", "删除讨论组成员", "讨论组文件转发至群", "讨论组文件转发至好友", "取QQ头像",
    "取群头像", "取大表情图片下载地址", "拉起群收款", "结束群收款", "查询群收款状态", "支付群收款",
    "消息合并转发至讨论组", "群收款_催单", "取好友Diy名片数据", "设置Diy名片", "取框架主窗口句柄", "好友生僻字红包",
    "群聊生僻字红包", "讨论组生僻字红包", "支付代付请求", "查询代付状态", "拉起代付", "取好友能量值与QID",
    "创建青柚文本代码解析类对象", "文字转语音", "翻译",
};

TEST(OperationTable, Holds243OperationsInTheHostsOrder) {
  std::span<const OperationInfo> operations = Operations();
  ASSERT_EQ(operations.size(), 243u);
  ASSERT_EQ(std::size(kHostOrder), 243u);
  for (std::size_t k = 0; k < operations.size(); ++k) {
    const OperationInfo& operation = operations[k];
    EXPECT_EQ(operation.number, static_cast<int>(k + 1));
    std::string expected = kHostOrder[k];
    std::string actual = operation.apiName.empty() ? std::string(operation.name) : Utf8(operation.apiName);
    EXPECT_EQ(actual, expected) << "operation " << k + 1 << " (" << operation.name << ")";
  }
}

TEST(OperationTable, NamesAndLookupKeysAreUnique) {
  std::set<std::string_view> names;
  std::set<std::u16string_view> keys;
  int withoutHostFunction = 0;
  for (const OperationInfo& operation : Operations()) {
    EXPECT_TRUE(names.insert(operation.name).second) << operation.name;
    if (operation.apiName.empty()) {
      ++withoutHostFunction;
      EXPECT_EQ(operation.family, "Voice") << operation.name;
    } else {
      EXPECT_TRUE(keys.insert(operation.apiName).second) << operation.name;
    }
  }
  EXPECT_EQ(withoutHostFunction, 3);
}

// ---------------------------------------------------------------------------------------------------------------------
// The reference list of docs/hostapi.md
// ---------------------------------------------------------------------------------------------------------------------

std::string ReferenceList() {
  std::ostringstream out;
  out << "| # | API name | family | operation | own work |\n|---|---|---|---|---|\n";
  for (const OperationInfo& operation : Operations()) {
    out << "| " << operation.number << " | " << (operation.apiName.empty() ? "—" : "\"" + Utf8(operation.apiName) + "\"")
        << " | " << operation.family << " | `" << operation.result << " " << operation.name << "(";
    for (std::size_t k = 0; k < operation.parameters.size(); ++k) out << (k > 0 ? ", " : "") << operation.parameters[k];
    out << ")` | " << (operation.hooks == "Plain" ? "" : std::string(operation.hooks)) << " |\n";
  }
  return out.str();
}

TEST(OperationTable, TheDocumentationListsEveryOperation) {
  const std::string begin = "<!-- operations: begin (generated from hostapi/operation_table.inc) -->\n";
  const std::string end = "<!-- operations: end -->";
  std::ifstream file(SourcePath("docs/hostapi.md"), std::ios::binary);
  ASSERT_TRUE(file) << "docs/hostapi.md";
  std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t from = document.find(begin);
  std::size_t to = document.find(end);
  std::string expected = ReferenceList();
  std::string written = from == std::string::npos || to == std::string::npos
                            ? std::string()
                            : document.substr(from + begin.size(), to - from - begin.size());
  if (written != expected) {
    std::string regenerated = JoinPath(BinDirectory(), "hostapi-operations.md");
    std::ofstream(regenerated, std::ios::binary) << expected;
    FAIL() << "docs/hostapi.md is out of date with the operation table: replace the text between the operations "
              "markers by the content of "
           << regenerated;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Every operation against a host that offers nothing
// ---------------------------------------------------------------------------------------------------------------------

TEST_F(HostApiTest, EveryOperationWithoutItsFunctionGivesTheEmptyResult) {
  Bind();  // the description names nothing
  Samples samples;
  for (const SweptOperation& operation : SweptOperations()) {
    Outcome outcome = operation.call(api, samples);
    EXPECT_TRUE(outcome.text.empty()) << operation.name;
    EXPECT_EQ(outcome.number, 0) << operation.name;
    if (outcome.kind == 'P') {
      EXPECT_TRUE(outcome.ownParser) << operation.name;
    }
  }
  EXPECT_TRUE(host.Calls().empty());

  // Variables keep their content: no host, no change. Only the three list operations empty theirs first.
  for (std::size_t k = 0; k < samples.texts.size(); ++k) {
    EXPECT_EQ(samples.texts[k].view().substr(0, 4), "kept") << k;
  }
  for (const Bytes& bytes : samples.byteses) EXPECT_EQ(bytes.view().substr(0, 4), "kept");
  for (int32_t value : samples.int32s) EXPECT_GE(value, 0x3000);
  for (int64_t value : samples.int64s) EXPECT_GE(value, 0x6000000100000000LL);
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::FriendInfo>>()) EXPECT_TRUE(records->empty());
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::GroupListItem>>()) EXPECT_TRUE(records->empty());
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::GroupMemberInfo>>()) EXPECT_TRUE(records->empty());
  for (auto* records : samples.All<hostapi::RecordArray<hostapi::ForwardedMessage>>()) EXPECT_EQ(records->size(), 1u);
  for (auto* record : samples.All<hostapi::Record<hostapi::PaymentVerification>>()) EXPECT_TRUE(*record);
  for (auto* accounts : samples.All<hostapi::Int64Array>()) EXPECT_EQ(accounts->size(), 2u);
  EXPECT_GT(samples.texts.size(), 5u);
}

TEST_F(HostApiTest, EveryOperationOfAnInitialisingHostCallsNothing) {
  host.Provide<"框架正在初始化", I>();
  host.ScriptFor("框架正在初始化").number = 1;
  for (const hostapi::OperationInfo& operation : Operations()) {
    if (!operation.apiName.empty()) host.Describe(Utf8(operation.apiName), "4096");  // nothing is callable there
  }
  Bind();
  ASSERT_EQ(api.HostInitialising(), 1);
  Samples samples;
  for (const SweptOperation& operation : SweptOperations()) operation.call(api, samples);
  EXPECT_EQ(host.Calls().size(), 1u) << "only the question itself";
}

}  // namespace
}  // namespace xt::test
