#include "host/guarded_call.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/stand_in_host.h"

#if defined(__i386__)
// cdecl: xt_host_checked_call(function, arguments, argumentBytes, *stackError) copies the argument bytes onto a
// 16-byte aligned stack, calls the function, and measures where the callee left the stack pointer: a stdcall callee
// removes exactly argumentBytes. The caller's stack pointer is then restored from the frame pointer, so a callee that
// removes too few or too many bytes does no harm here.
extern "C" uintptr_t XtHostCheckedCall(const void* function, const void* arguments, uint32_t argumentBytes,
                                       int32_t* stackError) __asm__("xt_host_checked_call");
__asm__(
    ".text\n"
    ".globl xt_host_checked_call\n"
    "xt_host_checked_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 16(%ebp), %ecx\n"
    "  subl %ecx, %esp\n"
    "  andl $-16, %esp\n"
    "  movl %esp, %edi\n"
    "  leal (%esp,%ecx), %ebx\n"  // where a correct callee leaves the stack pointer
    "  movl 12(%ebp), %esi\n"
    "  cld\n"
    "  rep movsb\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebx, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

namespace xt::host {

namespace {

// Everything the handler needs is prepared here beforehand: it only copies bytes and writes them.
char gContext[768] = "the plugin";
char gJsonContext[1536] = "\"the plugin\"";
char gMessage[2048];
volatile std::sig_atomic_t gJsonLines = 0;
std::FILE* gLog = nullptr;
bool gInstalled = false;

void Append(char* buffer, std::size_t capacity, const char* text) {
  std::size_t used = std::strlen(buffer);
  while (*text != '\0' && used + 1 < capacity) buffer[used++] = *text++;
  buffer[used] = '\0';
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
#ifdef SIGBUS
    case SIGBUS: return "SIGBUS";
#endif
    default: return "signal";
  }
}

const char* SignalMeaning(int signal) {
  switch (signal) {
    case SIGSEGV: return "an invalid memory access";
    case SIGILL: return "an illegal instruction";
    case SIGFPE: return "an arithmetic fault such as a division by zero";
    case SIGABRT: return "an abort, for example an exception that left the plugin";
#ifdef SIGBUS
    case SIGBUS: return "a bus error";
#endif
    default: return "a fault";
  }
}

extern "C" void OnFault(int signal) {
  const char* hostFunction = HostFunctionInProgress();
  std::FILE* log = gLog ? gLog : stdout;
  std::fflush(log);
  if (gJsonLines) {
    gMessage[0] = '\0';
    Append(gMessage, sizeof gMessage, "{\"type\":\"crash\",\"in\":");
    Append(gMessage, sizeof gMessage, gJsonContext);
    Append(gMessage, sizeof gMessage, ",\"signal\":\"");
    Append(gMessage, sizeof gMessage, SignalName(signal));
    if (hostFunction != nullptr) {
      Append(gMessage, sizeof gMessage, "\",\"hostFunction\":\"");
      Append(gMessage, sizeof gMessage, hostFunction);
    }
    Append(gMessage, sizeof gMessage, "\"}\n");
    std::fputs(gMessage, log);
    std::fflush(log);
  }
  gMessage[0] = '\0';
  Append(gMessage, sizeof gMessage, "the plugin crashed in ");
  Append(gMessage, sizeof gMessage, gContext);
  Append(gMessage, sizeof gMessage, ": ");
  Append(gMessage, sizeof gMessage, SignalName(signal));
  Append(gMessage, sizeof gMessage, ", ");
  Append(gMessage, sizeof gMessage, SignalMeaning(signal));
  if (hostFunction != nullptr) {
    Append(gMessage, sizeof gMessage, ", inside the host function ");
    Append(gMessage, sizeof gMessage, hostFunction);
    Append(gMessage, sizeof gMessage, " (a bad pointer passed to the host, or a fault in a routine the host called back)");
  }
  Append(gMessage, sizeof gMessage, "\n");
  if (!gJsonLines && log != stdout) {
    std::fputs("crash      ", log);
    std::fputs(gMessage, log);
    std::fflush(log);
  }
  std::fputs("xingtang-host: ", stderr);
  std::fputs(gMessage, stderr);
  std::fflush(stderr);
  std::_Exit(kExitPluginCrashed);
}

}  // namespace

void InstallFaultHandlers(bool jsonLines, std::FILE* log) {
  gJsonLines = jsonLines ? 1 : 0;
  gLog = log;
  if (gInstalled) return;
  gInstalled = true;
  for (int signal : {SIGSEGV, SIGILL, SIGFPE, SIGABRT}) std::signal(signal, OnFault);
#ifdef SIGBUS
  std::signal(SIGBUS, OnFault);
#endif
}

void SetFaultContext(const std::string& activity) {
  std::snprintf(gContext, sizeof gContext, "%s", activity.c_str());
  std::string json = nlohmann::json(activity).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::snprintf(gJsonContext, sizeof gJsonContext, "%s", json.c_str());
}

void ClearFaultContext() { SetFaultContext("the plugin, outside any call of the host's"); }

#if defined(__i386__)

CheckedResult CallInitialise(XtInitialiseFunction function, const char* apiDescription, const char* pluginKey) {
  const char* arguments[] = {apiDescription, pluginKey};
  CheckedResult result;
  result.value = XtHostCheckedCall(reinterpret_cast<const void*>(function), arguments, sizeof arguments,
                                   &result.stackError);
  return result;
}

CheckedResult CallPlainCallback(uintptr_t address) {
  CheckedResult result;
  result.value = XtHostCheckedCall(reinterpret_cast<const void*>(address), nullptr, 0, &result.stackError);
  return result;
}

CheckedResult CallRecordCallback(uintptr_t address, const void* record) {
  const void* arguments[] = {record};
  CheckedResult result;
  result.value =
      XtHostCheckedCall(reinterpret_cast<const void*>(address), arguments, sizeof arguments, &result.stackError);
  return result;
}

#else

CheckedResult CallInitialise(XtInitialiseFunction function, const char* apiDescription, const char* pluginKey) {
  return {reinterpret_cast<uintptr_t>(function(apiDescription, pluginKey)), 0};
}

CheckedResult CallPlainCallback(uintptr_t address) {
  auto callback = reinterpret_cast<XtPlainCallback>(address);
  return {static_cast<uintptr_t>(static_cast<uint32_t>(callback())), 0};
}

CheckedResult CallRecordCallback(uintptr_t address, const void* record) {
  // The three record callbacks share one shape: a pointer to a record in, int32 out.
  auto callback = reinterpret_cast<int32_t(XT_HOST_CALL*)(const void*)>(address);
  return {static_cast<uintptr_t>(static_cast<uint32_t>(callback(record))), 0};
}

#endif

}  // namespace xt::host
