#pragma once

#include <chrono>
#include <string>

#include "support/ChildProcess.h"

namespace ostrel::test {

// A headless Wayland compositor for one test: weston drawing into memory
// (no GPU, no seat), listening on a socket of its own in `runtimeDir` (a
// private 0700 folder, such as a PortalStack's), stopped by its process id.
class WestonServer {
 public:
  explicit WestonServer(const std::string& runtimeDir,
                        std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
  ~WestonServer() { stop(); }
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  // True once clients can connect; otherwise error() says why.
  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // For WAYLAND_DISPLAY, with XDG_RUNTIME_DIR the folder given.
  const std::string& socketName() const { return socketName_; }

  void stop() { process_.stop(); }

 private:
  bool start(const std::string& runtimeDir, std::chrono::milliseconds startTimeout);

  ChildProcess process_;
  std::string socketName_ = "wayland-ostrel-test";
  std::string error_;
};

}  // namespace ostrel::test
