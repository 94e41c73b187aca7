// The substitute host on Linux: iconv for code page 936, malloc for host blocks, ELF shared libraries, POSIX threads
// and signals.
#include "host/system/host_system.h"

#include <iconv.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/system/cp936_walk.h"

namespace xt::host::system {

namespace {

// One iconv conversion state per call: iconv_t may not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; nothing when iconv refuses the sequence.
  std::optional<std::string> Convert(std::string_view in) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* source = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* target = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(handle_, &source, &left, &target, &room) == static_cast<std::size_t>(-1) || left != 0) {
      return std::nullopt;
    }
    return std::string(buffer, sizeof buffer - room);
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936) {
  Converter converter("UTF-16LE", "CP936");
  return detail::DecodeByCharacter(cp936, [&](std::string_view bytes) -> std::optional<char16_t> {
    std::optional<std::string> units = converter.Convert(bytes);
    if (!units || units->size() != 2) return std::nullopt;
    return static_cast<char16_t>(static_cast<unsigned char>((*units)[0]) |
                                 (static_cast<unsigned char>((*units)[1]) << 8));
  });
}

std::string Utf16ToCp936(std::u16string_view utf16, bool* lossless) {
  Converter converter("CP936", "UTF-16LE");
  return detail::EncodeByCharacter(utf16, lossless, [&](char16_t unit) {
    const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return converter.Convert(std::string_view(bytes, 2));
  });
}

void* AllocateHostBlock(std::size_t bytes) noexcept { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

void FreeHostBlock(void* block) noexcept { std::free(block); }

LibraryKind LoadableLibraryKind() noexcept { return LibraryKind::LinuxLibrary; }

std::FILE* OpenFileForWriting(const std::string& utf8Path) { return std::fopen(utf8Path.c_str(), "wb"); }

std::string DescribeMisnamedExport(platform::LoadedLibrary*, const std::string&) { return {}; }

std::string OwnProgramPath() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path ? std::string(path, static_cast<std::size_t>(length))
                                                                      : std::string();
}

namespace {

// The loaded object and segment that hold an address, from the loader's own list.
struct Segment {
  uintptr_t object = 0;  // the object's load bias, which tells objects apart
  std::string name;
  bool executable = false;
  bool found = false;
};

Segment FindSegment(uintptr_t address) {
  struct Search {
    uintptr_t address;
    Segment segment;
  } search{address, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        for (ElfW(Half) k = 0; k < info->dlpi_phnum; ++k) {
          const ElfW(Phdr)& header = info->dlpi_phdr[k];
          if (header.p_type != PT_LOAD) continue;
          uintptr_t start = info->dlpi_addr + header.p_vaddr;
          if (s->address < start || s->address - start >= header.p_memsz) continue;
          s->segment = {info->dlpi_addr, info->dlpi_name ? info->dlpi_name : "", (header.p_flags & PF_X) != 0, true};
          return 1;
        }
        return 0;
      },
      &search);
  if (search.segment.found && search.segment.name.empty()) search.segment.name = OwnProgramPath();
  return search.segment;
}

}  // namespace

CodeLocation LocateAddress(uintptr_t address, const void* anchor) {
  Segment at = FindSegment(address);
  if (!at.found) return {};
  Segment plugin = FindSegment(reinterpret_cast<uintptr_t>(anchor));
  if (!plugin.found || plugin.object != at.object) return {CodePlace::OtherModule, at.name};
  return {at.executable ? CodePlace::ModuleCode : CodePlace::ModuleData, at.name};
}

namespace {

// The stack of a thread, for telling a stack overflow from another invalid access: the lowest usable address and the
// size of the guard area below it. Set on the threads that are prepared for fault reports.
thread_local uintptr_t tStackLow = 0;
thread_local uintptr_t tStackGuard = 0;

void NoteStackBounds(std::size_t guard) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    tStackLow = reinterpret_cast<uintptr_t>(low);
    tStackGuard = guard;
  }
  pthread_attr_destroy(&attributes);
}

// A signal stack of the thread's own, so that the handler can still run when the thread's stack is used up. A thread
// that has one already (AddressSanitizer gives every thread one) keeps it.
class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    void* memory = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, kBytes);
      return;
    }
    memory_ = memory;
  }
  ~SignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // Disabling fails only while the thread runs on that stack, which it does not here; the memory is then kept.
    if (sigaltstack(&off, nullptr) == 0) munmap(memory_, kBytes);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  static constexpr std::size_t kBytes = 64 * 1024;
  void* memory_ = nullptr;
};

constexpr std::size_t kGuardBytes = 64 * 1024;

struct ThreadStart {
  void (*body)(void*, std::size_t);
  void* context;
  std::size_t index;
};

void* StartThread(void* data) {
  const auto* start = static_cast<const ThreadStart*>(data);
  SignalStack signalStack;
  NoteStackBounds(kGuardBytes);
  start->body(start->context, start->index);
  return nullptr;
}

FaultHandler gFaultHandler = nullptr;

void OnSignal(int signal, siginfo_t* info, void*) {
  bool overflow = false;
  if (signal == SIGSEGV && info != nullptr && tStackLow != 0) {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    overflow = address < tStackLow + 4096 && address + tStackGuard + 4096 >= tStackLow;
  }
  if (gFaultHandler != nullptr) gFaultHandler(signal, overflow);
  _exit(128 + signal);
}

}  // namespace

bool RunOnThreads(std::size_t count, std::size_t stackBytes, void (*body)(void* context, std::size_t index),
                  void* context) noexcept {
  std::vector<ThreadStart> starts(count);
  std::vector<pthread_t> threads;
  threads.reserve(count);
  bool all = true;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
               pthread_attr_setguardsize(&attributes, kGuardBytes) == 0;
  for (std::size_t k = 0; k < count && sized; ++k) {
    starts[k] = {body, context, k};
    pthread_t thread;
    if (pthread_create(&thread, &attributes, StartThread, &starts[k]) != 0) {
      all = false;
      break;
    }
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  // pthread_join fails only for a thread that cannot be joined, which none of these is.
  for (pthread_t thread : threads) static_cast<void>(pthread_join(thread, nullptr));
  return sized && all;
}

void InstallFaultHandler(FaultHandler handler) noexcept {
  gFaultHandler = handler;
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The installing thread can report its own stack overflow too: it gets a signal stack that lives as long as the
  // process, and its stack's bounds (the kernel keeps a gap of at least a page below a main thread's stack).
  static SignalStack* mainSignalStack = new SignalStack;
  static_cast<void>(mainSignalStack);
  NoteStackBounds(1024 * 1024);
  struct sigaction action{};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // sigaction fails only for an invalid signal number, which none of these is.
  for (int signal : {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS}) static_cast<void>(sigaction(signal, &action, nullptr));
}

namespace {
// Initial-exec TLS of the program itself: reading it in a signal handler is safe.
thread_local const char* tMark = nullptr;
}  // namespace

void SetThreadMark(const char* mark) noexcept { tMark = mark; }

const char* ThreadMark() noexcept { return tMark; }

}  // namespace xt::host::system
