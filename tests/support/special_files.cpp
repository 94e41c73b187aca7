/*
 * Gives tests a FIFO without a writer and puts a time limit on work that may block on it, so that
 * a blocked read yields false instead of a hung test program.
 */
#include "tests/support/special_files.h"

#include <future>
#include <thread>

#include "platform/files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace xt::test {

std::string FifoFolder(const TemporaryDirectory& folder) {
#if defined(_WIN32)
  static_cast<void>(folder);
  std::string prepared = JoinPath(BinDirectory(), "special-files");
  return platform::DirectoryExists(prepared) ? prepared : std::string();
#else
  // The temporary folders have ASCII names, so the path needs no conversion.
  std::string path = folder.File(kFifoName);
  return ::mkfifo(path.c_str(), 0600) == 0 ? folder.path() : std::string();
#endif
}

bool FinishesWithin(std::chrono::milliseconds limit, const std::string& fifoPath, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  // Settled before the loop below, so work that ends only after being released still counts as
  // late.
  bool inTime = done.wait_for(limit) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
#if !defined(_WIN32)
    // O_NONBLOCK makes this open fail at once while no reader is there; the loop then tries again.
    int fd = ::open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
#else
    static_cast<void>(fifoPath);
#endif
  }
  worker.join();
  return inTime;
}

}  // namespace xt::test
