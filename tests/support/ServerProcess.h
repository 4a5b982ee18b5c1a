#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::test {

// A helper server a test starts (bus, portal, media server): run with the
// environment given, its output in a log file, stopped by its process id
// when the object goes away. It also dies with the test process if that
// crashes (strictly: with the thread that started it).
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { stop(); }
  ServerProcess(ServerProcess&& other) noexcept;
  ServerProcess& operator=(ServerProcess&& other) noexcept;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts `args` (args[0] looked up in PATH) with exactly `environment`,
  // stdout and stderr appended to `log`. False when it could not be started.
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
             const std::filesystem::path& log);

  // Whether it still runs (it is reaped here when it has ended).
  bool alive();
  pid_t pid() const { return pid_; }

  // SIGTERM, then SIGKILL after a grace period; reaps it.
  void stop();

 private:
  pid_t pid_ = -1;
};

// The last `lines` lines of a log file, for an error message.
std::string logTail(const std::filesystem::path& log, int lines = 8);

}  // namespace ostrel::test
