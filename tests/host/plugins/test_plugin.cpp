// A small plugin for testing the substitute host, written against contract/host_contract.h only (plus the
// platform's code page 936 codec, to spell API names as the host's description does, and its export macro).
//
// Built several times by tests/host/plugins/CMakeLists.txt:
//   xt_test_plugin           well-behaved: registers all six callbacks and answers group messages:
//                              "ping"      uploads a small PNG to the group and sends the image code back
//                              "secret"    asks for the account's skey and logs only its length
//                              "download"  starts a file download with a progress routine
//                              "parser"    makes a copy of the host's text-code parser and uses it
//                              "echo <x>"  sends <x> back to the group
//                              "crash"     writes to an address nothing is mapped at (a plugin that crashes)
//                              "badtext"   passes an invalid Text pointer to a host function
//                            private messages get "pong" through 发送好友消息, framework events a log line.
//   ..._noexport             exports no 初始化
//   ..._notjson              answers 初始化 with a text that is not JSON
//   ..._cdecl                its group message callback uses the wrong calling convention (cdecl, on i686)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "contract/host_contract.h"
#include "platform/files.h"
#include "platform/plugin_library.h"
#include "tests/host/plugins/host_description.h"

namespace {

using xt::test_plugin::gDescription;
using xt::test_plugin::Gbk;
using xt::test_plugin::Lookup;

std::string gKey;
std::string gReply;

template <typename Function>
Function Host(std::u16string_view name) {
  return reinterpret_cast<Function>(Lookup(name));
}

using LogFunction = const char*(XT_HOST_CALL*)(const char*, const char*, int32_t, int32_t);
using DataDirectoryFunction = const char*(XT_HOST_CALL*)(const char*);
using InitialisingFunction = int32_t(XT_HOST_CALL*)(const char*);
using UploadFunction = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, int32_t, const unsigned char*, int32_t);
using SendGroupFunction = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int32_t);
using SendFriendFunction = const char*(XT_HOST_CALL*)(const char*, int64_t, int64_t, const char*, int64_t*, int32_t*);
using KeyFunction = const char*(XT_HOST_CALL*)(const char*, int64_t);
using DownloadFunction = int32_t(XT_HOST_CALL*)(const char*, const char*, const char*, uintptr_t, const char*, int32_t);
using ParserFunction = uintptr_t(XT_HOST_CALL*)(const char*);

void Log(const std::string& text) {
  if (auto log = Host<LogFunction>(u"输出日志")) log(gKey.c_str(), text.c_str(), 0x8000, 0xFFFFFF);
}

void SendGroup(int64_t bot, int64_t group, const std::string& text) {
  if (auto send = Host<SendGroupFunction>(u"发送群消息")) send(gKey.c_str(), bot, group, text.c_str(), 0);
}

// A 1x1 PNG.
const unsigned char kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

int32_t XT_HOST_CALL OnDownloadProgress(int64_t received, int64_t total) {
  Log("progress " + std::to_string(received) + "/" + std::to_string(total));
  return 0;
}

int32_t HandleGroupMessage(const XtGroupMessageEvent* event) {
  std::string text = event->messageContent ? event->messageContent : "";
  if (text == "ping") {
    std::string code;
    if (auto upload = Host<UploadFunction>(u"上传群图片")) {
      const char* answer = upload(gKey.c_str(), event->botAccount, event->groupNumber, 0, kPicture,
                                  static_cast<int32_t>(sizeof kPicture));
      code = answer ? answer : "";
    }
    SendGroup(event->botAccount, event->groupNumber, code);
  } else if (text == "secret") {
    if (auto skey = Host<KeyFunction>(u"获取skey")) {
      const char* key = skey(gKey.c_str(), event->botAccount);
      Log("skey of " + std::to_string(std::strlen(key ? key : "")) + " bytes");
    }
  } else if (text == "download") {
    if (auto download = Host<DownloadFunction>(u"置文件下载")) {
      int32_t result = download(gKey.c_str(), "http://127.0.0.1/file", "file.bin",
                                reinterpret_cast<uintptr_t>(&OnDownloadProgress), "", 0);
      Log("download " + std::to_string(result));
    }
  } else if (text == "parser") {
    if (auto create = Host<ParserFunction>(u"创建青柚文本代码解析类对象")) {
      uintptr_t variable = create(gKey.c_str());
      if (variable != 0) {
        const XtTextCodeParser* original = *reinterpret_cast<XtTextCodeParser* const*>(variable);
        XtTextCodeParser* copy = original->table->copy(original);
        std::string result = copy->table->operation5(copy, "abc");
        copy->table->destroy(copy);
        Log("parser " + result);
      }
    }
  } else if (text.rfind("echo ", 0) == 0) {
    SendGroup(event->botAccount, event->groupNumber, text.substr(5));
  } else if (text == "crash") {
    // An address no process maps (not null, so that the sanitizers' null check does not stop the crash first).
    // The address is read from a volatile so that the compiler cannot see (and warn about) the constant.
    volatile uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  } else if (text == "badtext") {
    if (auto send = Host<SendGroupFunction>(u"发送群消息")) {
      send(gKey.c_str(), event->botAccount, event->groupNumber, reinterpret_cast<const char*>(uintptr_t{16}), 0);
    }
  }
  return 0;
}

#if defined(XT_TEST_PLUGIN_CDECL)
// Deliberately without XT_HOST_CALL: on i686 it leaves its argument on the stack.
int32_t OnGroupMessage(const XtGroupMessageEvent* event) { return HandleGroupMessage(event); }
#else
int32_t XT_HOST_CALL OnGroupMessage(const XtGroupMessageEvent* event) { return HandleGroupMessage(event); }
#endif

int32_t XT_HOST_CALL OnPrivateMessage(const XtPrivateMessageEvent* event) {
  if (auto send = Host<SendFriendFunction>(u"发送好友消息")) {
    int64_t out1 = 0;
    int32_t out2 = 0;
    send(gKey.c_str(), event->secondAccount, event->firstAccount, "pong", &out1, &out2);
    Log("sent " + std::to_string(out1) + " " + std::to_string(out2));
  }
  return 0;
}

int32_t XT_HOST_CALL OnFrameworkEvent(const XtFrameworkEvent* event) {
  Log("event " + std::to_string(event->eventType));
  return event->eventType;
}

int32_t XT_HOST_CALL OnSettings() { return 0; }

int32_t XT_HOST_CALL OnEnable() {
  if (auto directory = Host<DataDirectoryFunction>(u"取插件数据目录")) {
    std::string path = std::string(directory(gKey.c_str())) + "enabled.txt";
    xt::platform::WriteWholeFile(path, "enabled", 7);
  }
  Log(Gbk(u"已启用"));
  return 0;
}

int32_t XT_HOST_CALL OnDisable() {
  Log("disabled");
  return 0;
}

// The callback address as a JSON integer: a 32-bit plugin writes it as a signed 32-bit value.
std::string Address(uintptr_t address) {
#if XT_RECORDS_I686
  return std::to_string(static_cast<int64_t>(static_cast<int32_t>(address)));
#else
  return std::to_string(static_cast<unsigned long long>(address));
#endif
}

const char* Initialise(const char* apiDescription, const char* pluginKey) {
  gDescription = apiDescription ? apiDescription : "";
  gKey = pluginKey ? pluginKey : "";
#if defined(XT_TEST_PLUGIN_NOTJSON)
  gReply = "this is not JSON {";
  return gReply.c_str();
#endif
  if (auto initialising = Host<InitialisingFunction>(u"框架正在初始化")) {
    if (initialising(gKey.c_str()) != 0) {
      gReply.clear();
      return gReply.c_str();
    }
  }
  gReply = "{\"sdkv\":\"3.6.4\",\"appname\":\"" + Gbk(u"测试插件") + "\",\"author\":\"" + Gbk(u"星糖测试") +
           "\",\"describe\":\"a plugin for testing the substitute host\",\"appv\":\"0.1.0\",\"data\":{\"needapilist\":{\"" +
           Gbk(u"输出日志") + "\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"" + Gbk(u"日志") + "\"},\"" +
           Gbk(u"上传群图片") + "\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"ping\"},\"" + Gbk(u"发送群消息") +
           "\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"echo\"},\"" + Gbk(u"发送好友消息") +
           "\":{\"state\":\"1\",\"safe\":\"1\",\"desc\":\"pong\"},\"" + Gbk(u"获取skey") +
           "\":{\"state\":\"1\",\"safe\":\"0\",\"desc\":\"secret\"}}}" +
           ",\"groupmsaddres\":" + Address(reinterpret_cast<uintptr_t>(&OnGroupMessage)) +
           ",\"friendmsaddres\":" + Address(reinterpret_cast<uintptr_t>(&OnPrivateMessage)) +
           ",\"eventmsaddres\":" + Address(reinterpret_cast<uintptr_t>(&OnFrameworkEvent)) +
           ",\"setproaddres\":" + Address(reinterpret_cast<uintptr_t>(&OnSettings)) +
           ",\"useproaddres\":" + Address(reinterpret_cast<uintptr_t>(&OnEnable)) +
           ",\"banproaddres\":" + Address(reinterpret_cast<uintptr_t>(&OnDisable)) + "}";
  return gReply.c_str();
}

}  // namespace

#if !defined(XT_TEST_PLUGIN_NOEXPORT)
XT_PLUGIN_EXPORT(XtTestInitialise, Initialise)
#else
// Something is exported, just not the entry a host looks for.
extern "C" __attribute__((visibility("default"))) int XtNotTheEntry() { return Initialise("", "") != nullptr; }
#endif
