#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/UniqueFd.h"

namespace ostrel::test {

using platform::UniqueFd;

// Both ends of a close-on-exec pipe; false when the system has none to give.
bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd);

struct ChildProcessOptions {
  std::vector<std::string> args;         // args[0] is looked up in PATH
  std::vector<std::string> environment;  // "NAME=value", set on top of this process's own
  int stdoutFd = -1;                     // becomes the child's standard output; /dev/null when -1
  int stderrFd = -1;                     // likewise for standard error
};

// A helper program a test starts: ended by its process id (never by name) when
// the object goes away, and sent SIGTERM by the kernel if the starting thread
// dies first, so a crashed test leaves nothing running.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False (and a reason in `error`) when the process cannot be made; a
  // program that is not installed shows as an exit with status 127.
  bool start(const ChildProcessOptions& options, std::string& error);

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // True once the process has ended (it is reaped then); `status` is its exit
  // status, or 128 + the signal that ended it.
  bool exited(int* status = nullptr);
  // Waits at most `timeout` for the process to end on its own.
  bool waitForExit(std::chrono::milliseconds timeout, int* status = nullptr);
  // SIGTERM, then SIGKILL once `grace` has passed; reaps the process.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
};

// Reads from `fd` up to the first newline, waiting at most `timeout` in all.
// False when the time is up or the other end closed first (`error` says which).
bool readLineWithin(int fd, std::chrono::milliseconds timeout, std::string& line, std::string& error);

// Reads everything from `fd` until the other end closes, at most `timeout`.
bool readAllWithin(int fd, std::chrono::milliseconds timeout, std::string& text);

}  // namespace ostrel::test
