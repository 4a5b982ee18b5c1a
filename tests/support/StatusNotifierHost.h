#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/PipeWireServer.h"

namespace ostrel::test {

// A panel that shows StatusNotifier items, as Wayland desktops have: a
// private session bus with a watcher on it
// (tests/support/fake_status_notifier_watcher.py) that says a host is there.
// Stopped by process ids when the object goes away.
class StatusNotifierHost {
 public:
  StatusNotifierHost();
  StatusNotifierHost(const StatusNotifierHost&) = delete;
  StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& busAddress() const { return bus_.busAddress(); }

  // The tooltip title of the first item that registered and answered, once
  // one has. Never waits: the item's program answers from its own event
  // loop, which the caller keeps running between looks.
  std::optional<std::string> itemTooltip();

 private:
  bool start();

  PipeWireServer bus_{{.pipeWire = false}};
  ChildProcess watcher_;
  UniqueFd said_;
  std::optional<std::string> tooltip_;
  std::string error_;
};

}  // namespace ostrel::test
