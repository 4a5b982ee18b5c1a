/*
 * Starts and ends helper programs for tests, and reads their output within deadlines. start builds
 * argv and the merged environment before forking; the child moves to its own process group and
 * execs with standard input on /dev/null, and the parent keeps only the pid. exited, waitForExit
 * and stop each reap through waitpid and then set pid_ to -1, so a later stop or the destructor
 * does nothing. readLineWithin and readAllWithin share pollUntil, so one deadline covers every
 * wait in a read.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace ostrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Our environment with `overrides` ("NAME=value") put in place of the same names.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
  // With overrides {"PATH=/x"}, the inherited PATH entry is dropped here and "PATH=/x" is appended
  // at the end.
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view current(*entry);
    const std::string_view name = current.substr(0, current.find('='));
    bool replaced = false;
    for (const std::string& o : overrides)
      replaced = replaced || o.compare(0, name.size() + 1, std::string(name) + "=") == 0;
    if (!replaced) merged.emplace_back(current);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The pointers point into `strings`, which must outlive them and not grow; the trailing nullptr
// ends the list as execvpe requires.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A child killed by SIGKILL (9) gives 137.
int waitStatusToCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits for `fd` to become readable until `deadline`: 1 readable, 0 time up, -1 failure.
int pollUntil(int fd, Clock::time_point deadline) {
  for (;;) {
    // Rounding up keeps 0.3 ms left from becoming 0, which would end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up or error also counts as readable; the following read then reports end of file or
    // failure.
    if (ready != 0) return ready > 0 ? 1 : -1;
  }
}

}  // namespace

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
  return true;
}

// The moved-from object is left with -1, so its destructor kills nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

bool ChildProcess::start(const ChildProcessOptions& options, std::string& error) {
  // Starting again ends any child this object already has.
  stop();
  if (options.args.empty()) {
    error = "no program to start";
    return false;
  }
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = options.args;
  std::vector<std::string> environment = mergedEnvironment(options.environment);
  std::vector<char*> argv = pointersTo(args);
  std::vector<char*> envp = pointersTo(environment);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Taken before fork so that the child can tell whether this process died before prctl took
  // effect.
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    if (devNull >= 0) ::close(devNull);
    return false;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // An orphan would never get the death signal, so it leaves at once.
    if (::getppid() != parent) ::_exit(127);
    // A helper in a process group of its own does not get the terminal's signals meant for the test.
    ::setpgid(0, 0);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    const int out = options.stdoutFd >= 0 ? options.stdoutFd : devNull;
    const int err = options.stderrFd >= 0 ? options.stderrFd : devNull;
    // dup2 does not copy close-on-exec, so a pipe end passed in stays open across exec in the
    // child while the original keeps O_CLOEXEC.
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (devNull >= 0) ::close(devNull);
  pid_ = child;
  return true;
}

bool ChildProcess::exited(int* status) {
  if (pid_ <= 0) return true;
  int raw = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &raw, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  // A waitpid failure other than EINTR still counts as ended, with status -1.
  if (status) *status = done == pid_ ? waitStatusToCode(raw) : -1;
  pid_ = -1;
  return true;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout, int* status) {
  const auto deadline = Clock::now() + timeout;
  while (!exited(status)) {
    if (Clock::now() >= deadline) return false;
    // Polls every 5 ms, since there is no way to block on a child with a timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // On success waitForExit has already reaped the child and cleared pid_.
  if (waitForExit(grace)) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  // Blocking reap, so no zombie stays after SIGKILL.
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

bool readLineWithin(int fd, std::chrono::milliseconds timeout, std::string& line, std::string& error) {
  const auto deadline = Clock::now() + timeout;
  line.clear();
  for (;;) {
    const int ready = pollUntil(fd, deadline);
    if (ready == 0) {
      error = "no answer within " + std::to_string(timeout.count()) + " ms";
      return false;
    }
    char c;
    // One byte at a time, so nothing after the newline is taken from the descriptor; later reads
    // still get it.
    const ssize_t got = ready > 0 ? ::read(fd, &c, 1) : -1;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = "the program ended before it answered";
      return false;
    }
    if (c == '\n') return true;
    line += c;
  }
}

bool readAllWithin(int fd, std::chrono::milliseconds timeout, std::string& text) {
  const auto deadline = Clock::now() + timeout;
  text.clear();
  for (;;) {
    // Time up or poll failure both give false, with `text` holding what arrived so far.
    if (pollUntil(fd, deadline) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // End of file is the only way to succeed.
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace ostrel::test
