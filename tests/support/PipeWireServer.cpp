#include "support/PipeWireServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/UnixSocket.h"

namespace ostrel::test {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// A new private folder under the system's temporary one.
std::string makeRuntimeDir(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-pipewire.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a runtime folder: " + std::string(std::strerror(errno));
    return {};
  }
  // mkdtemp makes it 0700 already; the daemon refuses anything looser.
  ::chmod(pattern.c_str(), 0700);
  return pattern;
}

// A session bus that lets everyone talk to everyone and activates nothing.
bool writeBusConfig(const std::string& path, const std::string& address) {
  std::ofstream out(path);
  out << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)"
      << address << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  return static_cast<bool>(out.flush());
}

}  // namespace

PipeWireServer::PipeWireServer(const PipeWireServerOptions& options) {
  if (!start(options)) stop();
}

PipeWireServer::~PipeWireServer() { stop(); }

std::vector<std::string> PipeWireServer::environment() const {
  return {"XDG_RUNTIME_DIR=" + runtimeDir_, "PIPEWIRE_RUNTIME_DIR=" + runtimeDir_,
          "PIPEWIRE_REMOTE=pipewire-0", "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
          // The session manager keeps what it learns about streams; not in the user's home.
          "XDG_STATE_HOME=" + runtimeDir_ + "/state"};
}

bool PipeWireServer::start(const PipeWireServerOptions& options) {
  const auto deadline = Clock::now() + options.startTimeout;
  runtimeDir_ = makeRuntimeDir(error_);
  if (runtimeDir_.empty()) return false;
  if (!startBus(deadline)) return false;
  if (!options.pipeWire) {
    running_ = true;
    return true;
  }

  if (!pipewire_.start({.args = {"pipewire"}, .environment = environment()}, error_)) return false;
  // The session manager gives up at once when the daemon does not listen yet.
  if (!waitForDaemon(deadline)) return false;
  if (!wireplumber_.start({.args = {"wireplumber"}, .environment = environment()}, error_)) return false;
  if (!waitForSessionManager(deadline)) return false;
  running_ = true;
  return true;
}

bool PipeWireServer::startBus(Clock::time_point deadline) {
  UniqueFd readEnd, writeEnd;
  if (!makePipe(readEnd, writeEnd)) {
    error_ = "pipe: " + std::string(std::strerror(errno));
    return false;
  }
  busAddress_ = "unix:path=" + runtimeDir_ + "/bus";
  // The standard session configuration would start the system's own portal
  // and its helpers when someone calls them, outside the test's control.
  const std::string config = runtimeDir_ + "/bus.conf";
  if (!writeBusConfig(config, busAddress_)) {
    error_ = "cannot write " + config;
    return false;
  }
  const ChildProcessOptions bus{.args = {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                         "--address=" + busAddress_, "--print-address=1"},
                                .environment = {},
                                .stdoutFd = writeEnd.get()};
  if (!bus_.start(bus, error_)) return false;
  writeEnd.reset();  // so the read below ends when the bus dies
  std::string printed;
  if (!readLineWithin(readEnd.get(), leftUntil(deadline), printed, error_)) {
    error_ = "dbus-daemon did not start (is it installed?): " + error_;
    return false;
  }
  return true;
}

bool PipeWireServer::waitForDaemon(Clock::time_point deadline) {
  for (;;) {
    if (connectToUnixSocket(runtimeDir_ + "/pipewire-0")) return true;
    int status = 0;
    if (pipewire_.exited(&status)) {
      error_ = "pipewire exited with status " + std::to_string(status) + " (is it installed?)";
      return false;
    }
    if (Clock::now() >= deadline) {
      error_ = "pipewire did not listen in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool PipeWireServer::waitForSessionManager(Clock::time_point deadline) {
  // The session manager publishes the "default" metadata once its policy
  // runs; pw-cli asks the daemon for it, and fails until the daemon listens.
  for (;;) {
    int status = 0;
    if (pipewire_.exited(&status)) {
      error_ = "pipewire exited with status " + std::to_string(status) + " (is it installed?)";
      return false;
    }
    if (wireplumber_.exited(&status)) {
      error_ = "wireplumber exited with status " + std::to_string(status) + " (is it installed?)";
      return false;
    }
    UniqueFd readEnd, writeEnd;
    if (!makePipe(readEnd, writeEnd)) {
      error_ = "pipe: " + std::string(std::strerror(errno));
      return false;
    }
    ChildProcess ask;
    if (!ask.start(
            {.args = {"pw-cli", "ls", "Metadata"}, .environment = environment(), .stdoutFd = writeEnd.get()},
            error_))
      return false;
    writeEnd.reset();
    std::string listing;
    readAllWithin(readEnd.get(), leftUntil(deadline), listing);
    ask.stop(std::chrono::milliseconds(500));
    if (listing.find("metadata.name = \"default\"") != std::string::npos) return true;
    if (Clock::now() >= deadline) {
      error_ = "wireplumber did not become ready in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int PipeWireServer::connect() const {
  return running_ ? connectToUnixSocket(runtimeDir_ + "/pipewire-0").release() : -1;
}

void PipeWireServer::stop() {
  running_ = false;
  // Clients first, so the daemon never sees its session manager vanish mid-work.
  wireplumber_.stop();
  pipewire_.stop();
  bus_.stop();
  if (!runtimeDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
    runtimeDir_.clear();
  }
}

}  // namespace ostrel::test
