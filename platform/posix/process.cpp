/*
 * Runs a program with posix_spawn, waits for it to end and reports its exit code. Each failure up
 * to and including the spawn returns the outcome before started is set.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/native_path.h"

extern char** environ;

namespace xt::platform {

// A C string ends at its first NUL, so such a word would reach the child cut short.
bool CanPassAsArgument(std::string_view word) noexcept { return word.find('\0') == std::string_view::npos; }

ProcessOutcome RunProcess(std::string_view program, const std::vector<Text>& words) noexcept {
  ProcessOutcome outcome;
  if (program.empty() || !CanPassAsArgument(program)) return outcome;
  std::string path = NativePath(program);
  std::vector<std::string> args;
  args.reserve(words.size() + 1);
  args.push_back(path);
  for (const Text& word : words) {
    if (!CanPassAsArgument(word.view())) return outcome;
    args.push_back(NativePath(word.view()));
  }
  std::vector<char*> argv;
  // These pointers refer into the strings of args, which must not change or move until the spawn
  // is done.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return outcome;
  // Standard input from the null device; every descriptor beyond the standard three is closed in the child.
  bool prepared = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                  posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  pid_t child = 0;
  // posix_spawn returns its error number directly, so any nonzero value, including the -1 for
  // failed preparation, means no child.
  int spawned = prepared ? posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;

  outcome.started = true;
  int status = 0;
  pid_t waited;
  // A signal handler can interrupt the wait; without the retry the child would stay unreaped.
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A child killed by a signal has no exit status, so exitCode keeps its initial value.
  if (waited == child && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

}  // namespace xt::platform
