/*
 * Runs one helper server as a child: start forks and execs it with a log and its own process
 * group, alive reaps it once it has ended, and stop signals and reaps it. The object holds only
 * the pid, and moves hand it over so that one object alone signals a given child.
 */
#include "support/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <thread>
#include <utility>

namespace ostrel::test {

// The source is left at -1, so its destructor does nothing.
ServerProcess::ServerProcess(ServerProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

// Any child this object already owns is stopped before it takes the other's.
ServerProcess& ServerProcess::operator=(ServerProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

bool ServerProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                          const std::filesystem::path& log) {
  // A child from an earlier start is stopped first, never left running unowned.
  stop();
  if (args.empty()) return false;
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  // Both descriptors are close-on-exec; the dup2 copies in the child are not, so only stdin,
  // stdout and stderr reach the new program.
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Taken before fork for the check after prctl.
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl ran, no death signal would ever arrive; the changed parent
    // pid shows that, and the child exits.
    if (::getppid() != parent) ::_exit(127);
    // A fresh process group, so a terminal's Ctrl+C reaches the test, not its servers.
    ::setpgid(0, 0);
    if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
    if (logFd >= 0) {
      ::dup2(logFd, STDOUT_FILENO);
      ::dup2(logFd, STDERR_FILENO);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent closes its copies whether or not fork succeeded.
  if (logFd >= 0) ::close(logFd);
  if (nullFd >= 0) ::close(nullFd);
  if (child < 0) return false;
  pid_ = child;
  return true;
}

bool ServerProcess::alive() {
  if (pid_ <= 0) return false;
  const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
  // ECHILD means there is nothing left to wait for, which counts as ended.
  if (done == pid_ || (done < 0 && errno == ECHILD)) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Polls every 5 ms for up to 5 s; EINTR retries, other waitpid errors end the wait. After SIGKILL
// the blocking wait retries only on EINTR.
void ServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

std::string logTail(const std::filesystem::path& log, int lines) {
  std::ifstream in(log);
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(line);
    // With `lines` zero or below, every line is popped and the result is empty.
    if (static_cast<int>(last.size()) > lines) last.pop_front();
  }
  std::string text;
  for (const std::string& line : last) text += "\n  " + line;
  return text;
}

}  // namespace ostrel::test
