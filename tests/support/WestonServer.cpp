/*
 * Starts a headless weston that writes both of its output streams to weston.log in the runtime
 * folder, then tries its socket every 20 ms until a connection succeeds. start() runs once from
 * the constructor. A failure leaves the reason, with the log's text, in error_, and the
 * constructor then stops the process.
 */
#include "support/WestonServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/UnixSocket.h"

namespace ostrel::test {

namespace {

// A file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

WestonServer::WestonServer(const std::string& runtimeDir, std::chrono::milliseconds startTimeout) {
  if (!start(runtimeDir, startTimeout)) stop();
}

bool WestonServer::start(const std::string& runtimeDir, std::chrono::milliseconds startTimeout) {
  const std::string log = runtimeDir + "/weston.log";
  UniqueFd logFd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  // Pixman draws in memory; without it the headless output shows nothing.
  // No idle time-out: a test's screen must not blank half way.
  std::string why;
  if (!process_.start({.args = {"weston", "--backend=headless-backend.so", "--use-pixman", "--idle-time=0",
                                "--socket=" + socketName_, "--width=1024", "--height=768"},
                       .environment = {"XDG_RUNTIME_DIR=" + runtimeDir, "WAYLAND_DISPLAY=", "DISPLAY="},
                       .stdoutFd = logFd.get(),
                       .stderrFd = logFd.get()},
                      why)) {
    error_ = "cannot start weston: " + why;
    return false;
  }
  const std::string socket = runtimeDir + "/" + socketName_;
  const auto deadline = std::chrono::steady_clock::now() + startTimeout;
  while (!connectToUnixSocket(socket)) {
    int status = 0;
    // The exit check comes before the deadline check, so a weston that fails at once reports its
    // status and log without waiting out startTimeout.
    if (process_.exited(&status)) {
      error_ = "weston ended (status " + std::to_string(status) + "): " + fileText(log);
      return false;
    }
    // With the default 20 s, this allows about 1000 tries of 20 ms each.
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "weston did not listen in time: " + fileText(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace ostrel::test
