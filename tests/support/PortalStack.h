#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ServerProcess.h"

namespace ostrel::test {

// A stream the fake screen cast backend hands out from Start.
struct FakePortalStream {
  uint32_t nodeId = 0;
  std::optional<std::array<int, 2>> position;  // left out of the reply when empty
  std::optional<std::array<int, 2>> size;
};

struct PortalStackOptions {
  std::vector<FakePortalStream> streams = {{42, std::array{0, 0}, std::array{640, 480}}};
  // How the share dialog ends: granted, cancelled (response 1), failed
  // (response 2), or never (nobody answers).
  enum class Answer { Grant, Cancel, Fail, Never };
  Answer answer = Answer::Grant;
  uint32_t cursorModes = 1 | 2 | 4;  // hidden, embedded, metadata
  bool frontend = true;              // false: nothing on the bus answers for the portal
  bool pipeWire = true;              // pipewire and wireplumber
  std::chrono::milliseconds startTimeout{30000};
};

// A desktop portal of the test's own: a private runtime folder (0700) with a
// private session bus, the permission store, PipeWire with WirePlumber, a
// fake screen cast backend (tests/support/fake_screencast_backend.py) and
// the real xdg-desktop-portal frontend in front of it. Nothing reaches the
// user's session: the processes see only the private folder and bus, and
// are stopped by their process ids.
class PortalStack {
 public:
  explicit PortalStack(PortalStackOptions options = {});
  ~PortalStack();
  PortalStack(const PortalStack&) = delete;
  PortalStack& operator=(const PortalStack&) = delete;

  // True once every part answers; otherwise error() says which did not.
  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // For ScreenCastOptions::busAddress.
  const std::string& busAddress() const { return busAddress_; }
  // The private XDG_RUNTIME_DIR; PipeWire's socket is pipewire-0 in it.
  const std::filesystem::path& runtimeFolder() const { return folder_; }
  // A restore token file inside the private folder.
  std::filesystem::path restoreTokenFile() const { return folder_ / "state" / "restore-token"; }
  // The PipeWire daemon's process id (-1 without one).
  pid_t pipeWirePid() const { return pipeWire_.pid(); }
  // The environment the stack's processes run with, for helpers a test starts.
  const std::vector<std::string>& environment() const { return environment_; }

  // What the backend was asked: one JSON line per call of `method`
  // ("CreateSession", "SelectSources", "Start", "Session.Close"), oldest
  // first, options as {"name": {"type": "u", "value": 4}, ...}.
  std::vector<std::string> backendCalls(std::string_view method) const;

  // Stops everything, the frontend first.
  void stop();

 private:
  bool start(const PortalStackOptions& options);
  bool startProcess(ServerProcess& process, const std::string& name, const std::vector<std::string>& args);
  // Waits until `ready` holds, failing early when `process` ends.
  bool waitFor(const std::string& what, ServerProcess& process, const std::string& processName,
               const std::function<bool()>& ready);
  bool waitForName(const std::string& busName, ServerProcess& process, const std::string& processName);
  bool fail(const std::string& message);

  std::chrono::steady_clock::time_point deadline_;
  std::filesystem::path folder_;
  std::string busAddress_;
  std::vector<std::string> environment_;
  std::string error_;
  // In start order; stopped in reverse.
  ServerProcess bus_;
  ServerProcess permissionStore_;
  ServerProcess pipeWire_;
  ServerProcess wirePlumber_;
  ServerProcess backend_;
  ServerProcess frontend_;
};

}  // namespace ostrel::test
