// Files that are not regular files, for the tests that show that a read never waits on one, and a bounded wait for
// such a read.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/test_paths.h"

namespace xt::test {

// The name of the FIFO that FifoFolder's folder holds: the name the plugin reads its image list from.
inline constexpr const char* kFifoName = "img.txt";

// A folder that holds a FIFO named kFifoName, without a writer. Linux: made with mkfifo inside `folder`. Windows:
// a program cannot make one, so ctest's fixture `special_files` makes it beforehand in the bin directory's
// "special-files" folder, which Wine reaches through Z: (Wine opens a FIFO as a pipe). Empty when there is none.
std::string FifoFolder(const TemporaryDirectory& folder);

// Runs `work` on a thread of its own and waits for it at most `limit`. When it has not finished by then, opens the
// FIFO at `fifoPath` for writing and closes it again until the work ends (a reader blocked in opening it then reads
// its end), so that a failing test still ends. True when the work finished within `limit`.
bool FinishesWithin(std::chrono::milliseconds limit, const std::string& fifoPath, const std::function<void()>& work);

}  // namespace xt::test
