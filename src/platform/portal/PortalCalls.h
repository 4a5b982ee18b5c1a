#pragma once

#include <chrono>
#include <string>

#include "platform/portal/PortalConnection.h"
#include "platform/portal/PortalError.h"

namespace ostrel::platform::portal {

// A request or session token: unique on this connection and hard to guess
// for other clients (a counter and a random part).
std::string newPortalToken(const char* kind);

// The calls of one conversation with the portal about one feature, over one
// connection; keeps why the call that failed did, in words for the user.
class PortalCalls {
 public:
  PortalCalls(PortalConnection& connection, PortalFeature feature, std::chrono::milliseconds callTimeout)
      : connection_(connection), feature_(feature), callTimeout_(callTimeout) {}

  // A call the portal answers directly.
  PortalConnection::CallResult call(MessagePtr message) {
    return connection_.call(std::move(message), callTimeout_);
  }
  // True for a call that got its reply; otherwise sets error() from how it ended.
  bool finished(const PortalConnection::CallResult& result, const char* step);

  // A call that answers with a request, then the request's Response, waited
  // for up to `responseBound`; `dialog`: a person answers it, not the portal.
  // True when the Response grants it.
  bool request(MessagePtr message, const char* step, std::chrono::milliseconds responseBound,
               PortalResults& results, bool dialog = false);

  // The properties of `interface` (GetAll); null, with error() set, where the
  // portal does not offer the interface.
  MessagePtr interfaceProperties(const char* interface);
  // A new session of `interface`: its handle, or empty with error() set.
  std::string createSession(const char* interface);

  const PortalError& error() const { return error_; }
  void fail(PortalError error) { error_ = std::move(error); }

 private:
  PortalConnection& connection_;
  PortalFeature feature_;
  std::chrono::milliseconds callTimeout_;
  PortalError error_;
};

}  // namespace ostrel::platform::portal
