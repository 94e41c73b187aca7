/*
 * Calls a plugin's functions through an assembly routine that measures how the callee kept the
 * calling convention, and reports a crash if the call faults. The wrappers at the end shape the
 * arguments for each kind of callback and return the value with the measurements. The fault side
 * works from shared static buffers: the host sets the context before it calls into the plugin, and
 * the handler builds its message from that text and ends the process. InstallFaultHandlers must
 * have run for a crash to be reported this way.
 */
#include "host/guarded_call.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/stand_in_host.h"
#include "host/system/host_system.h"

// The checked call, xt_host_checked_call: it puts the arguments where the convention wants them (on i686 copies of
// the argument bytes on a 16-byte aligned stack, on x86_64 up to two pointers in their registers), loads marks into the
// registers a callee must preserve, calls the function, and then measures what the callee left: on i686 where it left
// the stack pointer (a stdcall callee removes exactly argumentBytes), on both which preserved registers no longer hold
// their marks (one bit each, in the order ClobberedRegisters names them). The caller's stack pointer and registers
// are then restored from the frame, so a callee that gets them wrong does no harm here.
#if defined(__i386__)
extern "C" uintptr_t XtHostCheckedCall(const void* function, const void* arguments, uint32_t argumentBytes,
                                       int32_t* stackError, uint32_t* clobbered) __asm__("xt_host_checked_call");
// The expected stack pointer is the aligned argument block's address plus argumentBytes, stored
// before the call. The difference goes to *stackError: with 8 argument bytes a correct callee
// gives 0, and one that returns without removing them gives -8. After the call everything is
// addressed from %ebp, because %esp may be off by then. Only %ecx and %edx are used there, so the
// callee's result stays in %eax.
__asm__(
    ".text\n"
    ".globl xt_host_checked_call\n"
    "xt_host_checked_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  subl $4, %esp\n"            // -16(%ebp): where a correct callee leaves the stack pointer
    "  movl 16(%ebp), %ecx\n"
    "  subl %ecx, %esp\n"
    "  andl $-16, %esp\n"
    "  movl %esp, %edi\n"
    "  leal (%esp,%ecx), %eax\n"
    "  movl %eax, -16(%ebp)\n"
    "  movl 12(%ebp), %esi\n"
    "  cld\n"
    "  rep movsb\n"
    "  movl 8(%ebp), %eax\n"
    "  movl $0x5854B001, %ebx\n"
    "  movl $0x5854B002, %esi\n"
    "  movl $0x5854B003, %edi\n"
    "  call *%eax\n"
    "  movl %esp, %ecx\n"
    "  subl -16(%ebp), %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  xorl %ecx, %ecx\n"
    "  cmpl $0x5854B001, %ebx\n"
    "  je 1f\n"
    "  orl $1, %ecx\n"
    "1:\n"
    "  cmpl $0x5854B002, %esi\n"
    "  je 2f\n"
    "  orl $2, %ecx\n"
    "2:\n"
    "  cmpl $0x5854B003, %edi\n"
    "  je 3f\n"
    "  orl $4, %ecx\n"
    "3:\n"
    "  movl 24(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#elif defined(__x86_64__)
// There is no stack error here, since with register arguments the callee has nothing to remove
// from the stack.
extern "C" uintptr_t XtHostCheckedCall(const void* function, const void* first, const void* second,
                                       uint32_t* clobbered) __asm__("xt_host_checked_call");
// The moves before the call depend on their order: %rdi is saved to %rax before the first argument
// overwrites it, and %rsi is read before the second one does. The return address and seven pushes
// take 64 bytes, which gives the 16-byte alignment a call needs; another push would break it.
// After the call only %rcx and %rdx are used, so the result stays in %rax.
__asm__(
    ".text\n"
    ".globl xt_host_checked_call\n"
    ".type xt_host_checked_call, @function\n"
    "xt_host_checked_call:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  pushq %rbx\n"
    "  pushq %r12\n"
    "  pushq %r13\n"
    "  pushq %r14\n"
    "  pushq %r15\n"
    "  pushq %rcx\n"               // -48(%rbp): where the result mask goes; the stack is 16-byte aligned here
    "  movq %rdi, %rax\n"
    "  movq %rsi, %rdi\n"
    "  movq %rdx, %rsi\n"
    "  movabsq $0x5854B00000000001, %rbx\n"
    "  movabsq $0x5854B00000000002, %r12\n"
    "  movabsq $0x5854B00000000003, %r13\n"
    "  movabsq $0x5854B00000000004, %r14\n"
    "  movabsq $0x5854B00000000005, %r15\n"
    "  call *%rax\n"
    "  xorl %ecx, %ecx\n"
    "  movabsq $0x5854B00000000001, %rdx\n"
    "  cmpq %rdx, %rbx\n"
    "  je 1f\n"
    "  orl $1, %ecx\n"
    "1:\n"
    "  movabsq $0x5854B00000000002, %rdx\n"
    "  cmpq %rdx, %r12\n"
    "  je 2f\n"
    "  orl $2, %ecx\n"
    "2:\n"
    "  movabsq $0x5854B00000000003, %rdx\n"
    "  cmpq %rdx, %r13\n"
    "  je 3f\n"
    "  orl $4, %ecx\n"
    "3:\n"
    "  movabsq $0x5854B00000000004, %rdx\n"
    "  cmpq %rdx, %r14\n"
    "  je 4f\n"
    "  orl $8, %ecx\n"
    "4:\n"
    "  movabsq $0x5854B00000000005, %rdx\n"
    "  cmpq %rdx, %r15\n"
    "  je 5f\n"
    "  orl $16, %ecx\n"
    "5:\n"
    "  movq -48(%rbp), %rdx\n"
    "  movl %ecx, (%rdx)\n"
    "  leaq -40(%rbp), %rsp\n"
    "  popq %r15\n"
    "  popq %r14\n"
    "  popq %r13\n"
    "  popq %r12\n"
    "  popq %rbx\n"
    "  popq %rbp\n"
    "  ret\n"
    ".size xt_host_checked_call, .-xt_host_checked_call\n");
#endif

namespace xt::host {

namespace {

// Everything the handler needs is prepared here beforehand: it only copies bytes and writes them.
char gContext[768] = "the plugin";
// Holds a complete JSON string with its quotes, so that the handler can insert it without escaping
// anything.
char gJsonContext[1536] = "\"the plugin\"";
// Static, so that building the report needs neither the heap nor a large stack frame, which
// matters after a stack overflow.
char gMessage[2048];
volatile std::sig_atomic_t gJsonLines = 0;
volatile std::sig_atomic_t gQuiet = 0;
std::FILE* gLog = nullptr;

// Adds text at the end of what the buffer holds. Text that does not fit is cut, with one byte kept
// for the terminator, so the buffer must already hold a terminated string.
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

// Runs after a fault and does not return. In JSON mode the log gets a crash object; otherwise a
// log other than stdout gets a text line. Unless quiet is set, stderr gets the text in both modes.
void OnFault(int signal, bool stackOverflow) {
  const char* hostFunction = HostFunctionInProgress();
  const char* meaning = stackOverflow ? "a stack overflow (more stack than the thread has)" : SignalMeaning(signal);
  std::FILE* log = gLog ? gLog : stdout;
  // Writes out the lines still buffered, so that the calls leading up to the crash stand before
  // its report.
  std::fflush(log);
  if (gJsonLines) {
    gMessage[0] = '\0';
    Append(gMessage, sizeof gMessage, "{\"type\":\"crash\",\"in\":");
    Append(gMessage, sizeof gMessage, gJsonContext);
    Append(gMessage, sizeof gMessage, ",\"signal\":\"");
    Append(gMessage, sizeof gMessage, SignalName(signal));
    // The meaning's closing quote comes from whichever piece follows, the hostFunction member or
    // the end of the object. Signal names, meanings and host function names go in unescaped, so
    // they must not contain quotes or backslashes.
    Append(gMessage, sizeof gMessage, "\",\"meaning\":\"");
    Append(gMessage, sizeof gMessage, meaning);
    if (hostFunction != nullptr) {
      Append(gMessage, sizeof gMessage, "\",\"hostFunction\":\"");
      Append(gMessage, sizeof gMessage, hostFunction);
    }
    Append(gMessage, sizeof gMessage, "\"}\n");
    std::fputs(gMessage, log);
    std::fflush(log);
  }
  // The buffer is used again for the text form, so the JSON line must have been written by now.
  gMessage[0] = '\0';
  Append(gMessage, sizeof gMessage, "the plugin crashed in ");
  Append(gMessage, sizeof gMessage, gContext);
  Append(gMessage, sizeof gMessage, ": ");
  Append(gMessage, sizeof gMessage, SignalName(signal));
  Append(gMessage, sizeof gMessage, ", ");
  Append(gMessage, sizeof gMessage, meaning);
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
  if (!gQuiet) {
    std::fputs("xingtang-host: ", stderr);
    std::fputs(gMessage, stderr);
    std::fflush(stderr);
  }
  // Ends the process without running destructors or atexit handlers, which could touch state the
  // fault left half changed. Streams need not be flushed by it, hence the flush after each report
  // above.
  std::_Exit(kExitPluginCrashed);
}

}  // namespace

// The settings are stored before the handler is installed, so a fault right afterwards already
// finds them. A null log means stdout.
void InstallFaultHandlers(bool jsonLines, std::FILE* log, bool quiet) {
  gJsonLines = jsonLines ? 1 : 0;
  gLog = log;
  gQuiet = quiet ? 1 : 0;
  system::InstallFaultHandler(OnFault);
}

// Call this before entering the plugin: formatting and allocation happen here, so the handler only
// has to copy. The activity completes the phrase "the plugin crashed in ...".
void SetFaultContext(const std::string& activity) {
  std::snprintf(gContext, sizeof gContext, "%s", activity.c_str());
  // Bytes that are not valid UTF-8 are replaced; the library's default would throw on them.
  std::string json = nlohmann::json(activity).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::snprintf(gJsonContext, sizeof gJsonContext, "%s", json.c_str());
}

void ClearFaultContext() { SetFaultContext("the plugin, outside any call of the host's"); }

#if defined(__i386__)

// The array is the argument block as the callee sees it on the stack: the first argument at the
// lowest address, 8 bytes in all.
CheckedResult CallInitialise(XtInitialiseFunction function, const char* apiDescription, const char* pluginKey) {
  const char* arguments[] = {apiDescription, pluginKey};
  CheckedResult result;
  result.value = XtHostCheckedCall(reinterpret_cast<const void*>(function), arguments, sizeof arguments,
                                   &result.stackError, &result.clobbered);
  return result;
}

// With a size of 0 the routine copies nothing, so the null argument pointer is never read.
CheckedResult CallPlainCallback(uintptr_t address) {
  CheckedResult result;
  result.value =
      XtHostCheckedCall(reinterpret_cast<const void*>(address), nullptr, 0, &result.stackError, &result.clobbered);
  return result;
}

// Only the pointer to the record is copied to the stack; the callee works on the caller's record,
// which must stay alive during the call.
CheckedResult CallRecordCallback(uintptr_t address, const void* record) {
  const void* arguments[] = {record};
  CheckedResult result;
  result.value = XtHostCheckedCall(reinterpret_cast<const void*>(address), arguments, sizeof arguments,
                                   &result.stackError, &result.clobbered);
  return result;
}

// Names the set bits in ascending order: mask 5 gives "ebx, edi", and 0 gives an empty string. The
// bits must match those set in the assembly above.
std::string ClobberedRegisters(uint32_t mask) {
  std::string names;
  for (auto [bit, name] : {std::pair{1u, "ebx"}, std::pair{2u, "esi"}, std::pair{4u, "edi"}}) {
    if (mask & bit) names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return names;
}

#else

// Keeps the full 64-bit result, unlike the callbacks below.
CheckedResult CallInitialise(XtInitialiseFunction function, const char* apiDescription, const char* pluginKey) {
  CheckedResult result;
  result.value = XtHostCheckedCall(reinterpret_cast<const void*>(function), apiDescription, pluginKey, &result.clobbered);
  return result;
}

CheckedResult CallPlainCallback(uintptr_t address) {
  CheckedResult result;
  // A 32-bit result leaves the upper half of %rax undefined, so only the lower half is kept.
  result.value = static_cast<uint32_t>(XtHostCheckedCall(reinterpret_cast<const void*>(address), nullptr, nullptr, &result.clobbered));
  return result;
}

CheckedResult CallRecordCallback(uintptr_t address, const void* record) {
  // The three record callbacks share one shape: a pointer to a record in, int32 out.
  CheckedResult result;
  // The cast also means that a negative int32 arrives zero-extended: -1 becomes 0xFFFFFFFF.
  result.value = static_cast<uint32_t>(XtHostCheckedCall(reinterpret_cast<const void*>(address), record, nullptr, &result.clobbered));
  return result;
}

// Works like the i686 version with this platform's five marked registers: mask 9 gives "rbx, r14".
std::string ClobberedRegisters(uint32_t mask) {
  std::string names;
  for (auto [bit, name] : {std::pair{1u, "rbx"}, std::pair{2u, "r12"}, std::pair{4u, "r13"}, std::pair{8u, "r14"},
                           std::pair{16u, "r15"}}) {
    if (mask & bit) names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return names;
}

#endif

}  // namespace xt::host
