#pragma once

#include <chrono>
#include <string>

#include "support/ChildProcess.h"

namespace ostrel::test {

struct PipeWireServerOptions {
  // false: only the private folder and its bus, for tests of a desktop
  // without PipeWire.
  bool pipeWire = true;
  std::chrono::milliseconds startTimeout{20000};
};

// A private PipeWire for one test: a fresh 0700 XDG_RUNTIME_DIR holding a
// session bus of its own, `pipewire` and `wireplumber` (without the session
// manager no stream is ever linked, so no frame flows). The bus starts no
// service on demand: only what the test starts itself runs, and is stopped.
// Ready once the session manager has published its default metadata;
// stopped by process ids and the folder removed when the object goes away.
// Nothing of this process's own environment is changed: clients reach it
// through connect() or by putting environment() into theirs.
class PipeWireServer {
 public:
  explicit PipeWireServer(const PipeWireServerOptions& options = {});
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  // True once pipewire and wireplumber run (or only the bus, when asked for
  // no PipeWire); otherwise error() says why.
  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  const std::string& runtimeDir() const { return runtimeDir_; }
  // "unix:path=<runtimeDir>/bus"
  const std::string& busAddress() const { return busAddress_; }
  // XDG_RUNTIME_DIR=..., DBUS_SESSION_BUS_ADDRESS=..., PIPEWIRE_REMOTE unset in
  // effect (the default name pipewire-0 is the one in the private folder).
  std::vector<std::string> environment() const;

  // A new connection to the daemon, as the desktop portal hands one out
  // (the caller owns it); -1 when it cannot be made.
  int connect() const;

  // Ends wireplumber, pipewire and the bus now and removes the folder.
  void stop();

  pid_t pipewirePid() const { return pipewire_.pid(); }

 private:
  bool start(const PipeWireServerOptions& options);
  bool startBus(std::chrono::steady_clock::time_point deadline);
  bool waitForDaemon(std::chrono::steady_clock::time_point deadline);
  bool waitForSessionManager(std::chrono::steady_clock::time_point deadline);

  std::string runtimeDir_;
  std::string busAddress_;
  std::string error_;
  ChildProcess bus_;
  ChildProcess pipewire_;
  ChildProcess wireplumber_;
  bool running_ = false;
};

}  // namespace ostrel::test
