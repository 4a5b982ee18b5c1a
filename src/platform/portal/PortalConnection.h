#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/portal/PortalResults.h"
#include "platform/portal/SdBusPointers.h"

namespace ostrel::platform::portal {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// How a bounded wait ended.
enum class WaitEnd { Done, TimedOut, Interrupted, Broken };

// One connection to the session bus, used from one thread, that waits for
// portal answers with a bound and a way out. Replies and Response signals
// are collected by sd-bus callbacks while `wait` runs the bus.
class PortalConnection {
 public:
  PortalConnection() = default;
  // sd-bus keeps a pointer to this object for its callbacks.
  PortalConnection(const PortalConnection&) = delete;
  PortalConnection& operator=(const PortalConnection&) = delete;

  // Connects to `address` (empty: the user's session bus); false with a reason.
  bool connect(const std::string& address, std::string& error);
  void setInterruptCheck(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }

  // The last two elements of the portal's request and session paths are this
  // connection's unique name (":1.42" as "1_42") and the caller's token.
  std::string requestPath(const std::string& token) const;
  std::string sessionPath(const std::string& token) const;

  // Collects the Response of every request this connection makes. The
  // portal answers as soon as it can, so this goes before the first call.
  bool watchResponses(std::string& error);

  // A method call to the portal, to be filled and handed to `call`.
  MessagePtr newCall(const char* interface, const char* member, const char* path = kPortalPath);

  struct CallResult {
    WaitEnd end = WaitEnd::Broken;
    MessagePtr reply;  // when Done and the call succeeded
    BusError error;    // when Done and the call failed, or Broken
  };
  CallResult call(MessagePtr message, std::chrono::milliseconds timeout);

  struct ResponseResult {
    WaitEnd end = WaitEnd::Broken;
    PortalResults results;  // when Done
    BusError error;         // when Broken (also for an answer that cannot be read)
  };
  // Waits for the Response of the request at `handle`.
  ResponseResult waitForResponse(const std::string& handle, std::chrono::milliseconds timeout);

  // Sends without waiting for any answer (closing a request or a session).
  void sendClose(const std::string& path, const char* interface);

  // Calls `handler` for every signal that matches `rule`, from within `wait`
  // or `processPending`, until the slot is dropped. Null with a reason when
  // the bus does not take the rule.
  SlotPtr watchSignals(const std::string& rule, sd_bus_message_handler_t handler, void* userdata,
                       std::string& error);
  // For a caller with a main loop of its own: readable when something arrived.
  int fileDescriptor() const;
  // Handles whatever has arrived without waiting; false once the connection is gone.
  bool processPending();

 private:
  static int onResponse(sd_bus_message* message, void* self, sd_bus_error* error);
  WaitEnd wait(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline,
               BusError& error);

  BusPtr bus_;
  std::string sender_;  // unique name as a path element
  SlotPtr responseMatch_;
  // By request path; empty for a Response that could not be read.
  std::map<std::string, std::optional<PortalResults>> responses_;
  std::function<bool()> interrupted_;
};

}  // namespace ostrel::platform::portal
