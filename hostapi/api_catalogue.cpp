// ApiCatalogue: the table of the host's APIs by index, and the document built from it.
#include "hostapi/api_catalogue.h"

#include <array>

#include "hostapi/detail/system_text.h"

namespace xt::hostapi {

namespace {

// Index -> API name, exactly as the host matches it; u"" marks the seven indices without an API.
constexpr std::array<std::u16string_view, ApiCatalogue::kEntryCount> kNames = {
    u"输出日志",  // 0
    u"发送好友消息",  // 1
    u"发送群消息",  // 2
    u"发送群临时消息",  // 3
    u"添加好友",  // 4
    u"添加群",  // 5
    u"删除好友",  // 6
    u"置屏蔽好友",  // 7
    u"置特别关心好友",  // 8
    u"发送好友xml消息",  // 9
    u"发送群xml消息",  // 10
    u"发送好友json消息",  // 11
    u"发送群json消息",  // 12
    u"上传好友图片",  // 13
    u"上传群图片",  // 14
    u"上传好友语音",  // 15
    u"上传群语音",  // 16
    u"上传头像",  // 17
    u"设置群名片",  // 18
    u"取昵称_从缓存",  // 19
    u"强制取昵称",  // 20
    u"获取skey",  // 21
    u"获取pskey",  // 22
    u"获取clientkey",  // 23
    u"取框架QQ",  // 24
    u"取好友列表",  // 25
    u"取群列表",  // 26
    u"取群成员列表",  // 27
    u"设置管理员",  // 28
    u"取管理层列表",  // 29
    u"取群名片",  // 30
    u"取个性签名",  // 31
    u"修改昵称",  // 32
    u"修改个性签名",  // 33
    u"删除群成员",  // 34
    u"禁言群成员",  // 35
    u"退群",  // 36
    u"解散群",  // 37
    u"上传群头像",  // 38
    u"全员禁言",  // 39
    u"群权限_发起新的群聊",  // 40
    u"群权限_发起临时会话",  // 41
    u"群权限_上传文件",  // 42
    u"群权限_上传相册",  // 43
    u"群权限_邀请好友加群",  // 44
    u"群权限_匿名聊天",  // 45
    u"群权限_坦白说",  // 46
    u"群权限_新成员查看历史消息",  // 47
    u"群权限_邀请方式设置",  // 48
    u"撤回消息_群聊",  // 49
    u"撤回消息_私聊本身",  // 50
    u"设置位置共享",  // 51
    u"上报当前位置",  // 52
    u"是否被禁言",  // 53
    u"处理好友验证事件",  // 54
    u"处理群验证事件",  // 55
    u"查看转发聊天记录内容",  // 56
    u"上传群文件",  // 57
    u"创建群文件夹",  // 58
    u"设置在线状态",  // 59
    u"QQ点赞",  // 60
    u"取图片下载地址",  // 61
    u"",  // 62 (no API)
    u"查询好友信息",  // 63
    u"查询群信息",  // 64
    u"框架重启",  // 65
    u"群文件转发至群",  // 66
    u"群文件转发至好友",  // 67
    u"好友文件转发至好友",  // 68
    u"置群消息接收",  // 69
    u"取群名称_从缓存",  // 70
    u"发送免费礼物",  // 71
    u"取好友在线状态",  // 72
    u"取QQ钱包个人信息",  // 73
    u"获取订单详情",  // 74
    u"提交支付验证码",  // 75
    u"",  // 76 (no API)
    u"分享音乐",  // 77
    u"更改群聊消息内容",  // 78
    u"更改私聊消息内容",  // 79
    u"群聊口令红包",  // 80
    u"群聊拼手气红包",  // 81
    u"群聊普通红包",  // 82
    u"群聊画图红包",  // 83
    u"群聊语音红包",  // 84
    u"群聊接龙红包",  // 85
    u"群聊专属红包",  // 86
    u"好友口令红包",  // 87
    u"好友普通红包",  // 88
    u"好友画图红包",  // 89
    u"好友语音红包",  // 90
    u"好友接龙红包",  // 91
    u"重命名群文件夹",  // 92
    u"删除群文件夹",  // 93
    u"删除群文件",  // 94
    u"保存文件到微云",  // 95
    u"移动群文件",  // 96
    u"取群文件列表",  // 97
    u"设置专属头衔",  // 98
    u"下线指定QQ",  // 99
    u"登录指定QQ",  // 100
    u"取群未领红包",  // 101
    u"发送输入状态",  // 102
    u"修改资料",  // 103
    u"打好友电话",  // 104
    u"取群文件下载地址",  // 105
    u"头像双击_好友",  // 106
    u"头像双击_群",  // 107
    u"取群成员简略信息",  // 108
    u"群聊置顶",  // 109
    u"私聊置顶",  // 110
    u"取加群链接",  // 111
    u"设为精华",  // 112
    u"群权限_设置群昵称规则",  // 113
    u"群权限_设置群发言频率",  // 114
    u"群权限_设置群查找方式",  // 115
    u"邀请好友加群",  // 116
    u"置群内消息通知",  // 117
    u"修改群名称",  // 118
    u"下线其他设备",  // 119
    u"登录网页取ck",  // 120
    u"发送群公告",  // 121
    u"取群成员信息",  // 122
    u"",  // 123 (no API)
    u"取钱包cookie",  // 124
    u"取群网页cookie",  // 125
    u"",  // 126 (no API)
    u"转账",  // 127
    u"余额提现",  // 128
    u"取收款链接",  // 129
    u"取群小视频下载地址",  // 130
    u"取私聊小视频下载地址",  // 131
    u"上传小视频",  // 132
    u"取群成员概况",  // 133
    u"添加好友_取验证类型",  // 134
    u"群聊打卡",  // 135
    u"群聊签到",  // 136
    u"置群聊备注",  // 137
    u"红包转发",  // 138
    u"发送数据包",  // 139
    u"请求ssoseq",  // 140
    u"取sessionkey",  // 141
    u"获取bkn_gtk",  // 142
    u"置好友验证方式",  // 143
    u"上传照片墙图片",  // 144
    u"付款",  // 145
    u"修改支付密码",  // 146
    u"账号搜索",  // 147
    u"添加群_取验证类型",  // 148
    u"领取红包",  // 149
    u"获取红包领取详情",  // 150
    u"取好友文件下载地址",  // 151
    u"删除群成员_批量",  // 152
    u"取扩列资料",  // 153
    u"",  // 154 (no API)
    u"",  // 155 (no API)
    u"",  // 156 (no API)
    u"取资料展示设置",  // 157
    u"设置资料展示",  // 158
    u"获取当前登录设备信息",  // 159
    u"提取图片文字",  // 160
    u"取消精华",  // 161
    u"群权限_设置加群方式",  // 162
    u"群权限_群幸运字符",  // 163
    u"群权限_一起写",  // 164
    u"取QQ空间cookie",  // 165
    u"修改指定QQ缓存密码",  // 166
    u"处理群验证事件_风险号",  // 167
    u"查询网址安全性",  // 168
    u"消息合并转发至好友",  // 169
    u"消息合并转发至群",  // 170
    u"禁言群匿名",  // 171
    u"领取私聊普通红包",  // 172
    u"领取群聊专属红包",  // 173
    u"发送讨论组消息",  // 174
    u"发送讨论组json消息",  // 175
    u"发送讨论组xml消息",  // 176
    u"发送讨论组临时消息",  // 177
    u"撤回消息_讨论组",  // 178
    u"回复QQ咨询会话",  // 179
    u"发送订阅号私聊消息",  // 180
    u"取讨论组名称_从缓存",  // 181
    u"修改讨论组名称",  // 182
    u"取讨论组成员列表",  // 183
    u"强制取自身匿名Id",  // 184
    u"取订阅号列表",  // 185
    u"取讨论组列表",  // 186
    u"邀请好友加群_批量",  // 187
    u"邀请好友加入讨论组_批量",  // 188
    u"讨论组口令红包",  // 189
    u"讨论组拼手气红包",  // 190
    u"讨论组普通红包",  // 191
    u"讨论组画图红包",  // 192
    u"讨论组语音红包",  // 193
    u"讨论组接龙红包",  // 194
    u"讨论组专属红包",  // 195
    u"领取讨论组专属红包",  // 196
    u"取讨论组未领红包",  // 197
    u"取讨论组文件下载地址",  // 198
    u"发送QQ咨询会话",  // 199
    u"创建群聊",  // 200
    u"取群应用列表",  // 201
    u"退出讨论组",  // 202
    u"群验证消息接收设置",  // 203
    u"转让群",  // 204
    u"修改好友备注",  // 205
    u"删除讨论组成员",  // 206
    u"讨论组文件转发至群",  // 207
    u"讨论组文件转发至好友",  // 208
    u"拉起群收款",  // 209
    u"结束群收款",  // 210
    u"查询群收款状态",  // 211
    u"支付群收款",  // 212
    u"消息合并转发至讨论组",  // 213
    u"群收款_催单",  // 214
    u"取好友Diy名片数据",  // 215
    u"设置Diy名片",  // 216
    u"好友生僻字红包",  // 217
    u"群聊生僻字红包",  // 218
    u"讨论组生僻字红包",  // 219
    u"支付代付请求",  // 220
    u"查询代付状态",  // 221
    u"拉起代付",  // 222
    u"取好友能量值与QID",  // 223
    u"文字转语音",  // 224
    u"翻译",  // 225
};

}  // namespace

std::u16string_view ApiCatalogue::NameTable(int32_t index) noexcept {
  if (index < 0 || index >= kEntryCount) return {};
  return kNames[static_cast<std::size_t>(index)];
}

Text ApiCatalogue::PathOf(int32_t index) noexcept {
  Text number = detail::Decimal(index);
  char path[32] = "API[";
  std::size_t length = 4;
  for (char c : number.view()) path[length++] = c;
  path[length++] = ']';
  return Text(std::string_view(path, length));
}

void ApiCatalogue::Build() noexcept {
  // Loading with no text gives an empty Object root and makes the document's lock ready. Writing an index beyond the
  // Array's end fills the gap with Null items, which is how the indices without an API become Null.
  document_.Load();
  for (int32_t index = 0; index < kEntryCount; ++index) {
    std::u16string_view name = kNames[static_cast<std::size_t>(index)];
    if (!name.empty()) document_.SetTextAt(PathOf(index).view(), detail::Gbk(name).view());
  }
}

bool ApiCatalogue::Exists(int32_t index) noexcept { return document_.ExistsAt(PathOf(index).view()); }

Text ApiCatalogue::NameAt(int32_t index, bool* exists) noexcept {
  Text path = PathOf(index);
  bool found = document_.ExistsAt(path.view());
  if (exists != nullptr) *exists = found;
  return found ? document_.GetTextAt(path.view()) : Text();
}

}  // namespace xt::hostapi
