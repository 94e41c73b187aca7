// The i686 call thunk of hostapi/host_call.h, in assembly: a stdcall callee is trusted with the registers the
// convention preserves (ebx, esi, edi, ebp) but not with the number of bytes it removes from the stack.
//
// uint64_t xt_hostapi_call_thunk(uintptr_t address, const uint32_t* words, uint32_t count, int32_t* imbalance)
// (cdecl). Frame: the saved registers, then a fresh area holding the `count` argument words followed by a 64-byte
// zero-filled guard, 16-byte aligned. After the call the stack pointer is compared with where a correct callee
// leaves it (just above the words), the difference stored in *imbalance, and the saved stack pointer restored.
#include "hostapi/host_call.h"

#if defined(__i386__)
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl xt_hostapi_call_thunk\n"
    "xt_hostapi_call_thunk:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 16(%ebp), %ecx\n"          // count
    "  leal 64(,%ecx,4), %eax\n"       // argument bytes plus the guard
    "  subl %eax, %esp\n"
    "  andl $-16, %esp\n"
    "  movl %esp, %edi\n"
    "  movl 12(%ebp), %esi\n"
    "  cld\n"
    "  rep movsl\n"                    // the arguments, first argument lowest
    "  xorl %eax, %eax\n"
    "  movl $16, %ecx\n"
    "  rep stosl\n"                    // the guard
    "  movl %esp, %ebx\n"              // the stack pointer at the call (ebx survives the callee)
    "  movl 8(%ebp), %eax\n"
    "  call *%eax\n"
    "  movl 16(%ebp), %ecx\n"
    "  leal (%ebx,%ecx,4), %ecx\n"     // where a correct stdcall callee leaves the stack pointer
    "  movl %esp, %esi\n"
    "  subl %ecx, %esi\n"              // actual minus expected
    "  movl 20(%ebp), %ecx\n"
    "  testl %ecx, %ecx\n"
    "  jz 1f\n"
    "  movl %esi, (%ecx)\n"
    "1:\n"
    "  leal -12(%ebp), %esp\n"         // restore, whatever the callee did to esp
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

namespace xt::hostapi {

namespace {
std::atomic<uint64_t> gImbalanceCount{0};
std::atomic<int32_t> gLastImbalance{0};
}  // namespace

uint64_t StackImbalanceCount() noexcept { return gImbalanceCount.load(std::memory_order_relaxed); }
int32_t LastStackImbalance() noexcept { return gLastImbalance.load(std::memory_order_relaxed); }

namespace detail {
void NoteStackImbalance(int32_t bytes) noexcept {
  gLastImbalance.store(bytes, std::memory_order_relaxed);
  gImbalanceCount.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace xt::hostapi
