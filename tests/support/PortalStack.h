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

#include "support/ChildProcess.h"
#include "support/PipeWireServer.h"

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
  bool backend = true;               // false: a portal that offers no screen casting
  bool pipeWire = true;              // pipewire and wireplumber
  // Whether the backend offers global shortcuts as well, and how it answers
  // BindShortcuts: bound as proposed, cancelled (response 1), or never.
  bool globalShortcuts = true;
  Answer shortcutsAnswer = Answer::Grant;
  std::chrono::milliseconds startTimeout{30000};
};

// A desktop portal of the test's own, on a private PipeWire's folder and bus
// (see PipeWireServer): the permission store, a fake screen cast backend
// (tests/support/fake_portal_backend.py) and the real xdg-desktop-portal
// frontend in front of it. Nothing reaches the user's session: the processes
// see only the private folder and bus, and are stopped by their process ids.
class PortalStack {
 public:
  explicit PortalStack(const PortalStackOptions& options = {});
  ~PortalStack();
  PortalStack(const PortalStack&) = delete;
  PortalStack& operator=(const PortalStack&) = delete;

  // True once every part answers; otherwise error() says which did not.
  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // For ScreenCastOptions::busAddress.
  const std::string& busAddress() const { return session_.busAddress(); }
  // The PipeWire the portal hands connections to.
  const PipeWireServer& pipeWire() const { return session_; }
  // A restore token file inside the private folder.
  std::filesystem::path restoreTokenFile() const { return folder_ / "client-state" / "restore-token"; }
  // The environment the portal's processes run with, on top of the test's.
  const std::vector<std::string>& environment() const { return environment_; }

  // Changes what the backend's next Start hands out, e.g. to the node of a
  // producer started on pipeWire() after the stack. False when it cannot.
  bool setStreams(const std::vector<FakePortalStream>& streams);

  // Changes how the backend answers the next BindShortcuts.
  bool setShortcutsAnswer(PortalStackOptions::Answer answer);

  // The desktop's user presses the shortcut bound under `id`: the backend
  // signals it for every live session that bound it. False when it cannot.
  bool pressShortcut(const std::string& id);

  // What the backend was asked: one JSON line per call of `method`
  // ("CreateSession", "SelectSources", "Start", "Session.Close",
  // "BindShortcuts"), oldest
  // first, options as {"name": {"type": "u", "value": 4}, ...}.
  std::vector<std::string> backendCalls(std::string_view method) const;

  // Stops everything, the frontend first.
  void stop();

 private:
  bool start(const PortalStackOptions& options);
  bool startProcess(ChildProcess& process, const std::string& name, const std::vector<std::string>& args);
  // Waits until `ready` holds, failing early when `process` ends.
  bool waitFor(const std::string& what, ChildProcess& process, const std::string& name,
               const std::function<bool()>& ready);
  bool waitForName(const std::string& busName, ChildProcess& process, const std::string& name);
  bool fail(const std::string& message);
  // The backend reads its config again at every call.
  bool rewriteBackendConfig();

  PipeWireServer session_;
  PortalStackOptions options_;
  std::chrono::steady_clock::time_point deadline_;
  std::filesystem::path folder_;  // the portal's files, inside the PipeWire's private folder
  std::vector<std::string> environment_;
  std::string error_;
  // In start order; stopped in reverse.
  ChildProcess permissionStore_;
  ChildProcess backend_;
  ChildProcess frontend_;
};

}  // namespace ostrel::test
