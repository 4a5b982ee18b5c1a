/*
 * Wraps the portal's call patterns on a PortalConnection and turns each way a call can end into a
 * PortalError kept in error_. finished sorts out how a direct call ended; request adds the Request
 * handle and its Response signal; interfaceProperties and createSession are built on those two.
 * Each failing path overwrites error_, so error() describes the most recent failure.
 */
#include "platform/portal/PortalCalls.h"

#include <atomic>
#include <random>

#include "platform/portal/PortalErrors.h"
#include "platform/portal/PortalResults.h"

namespace ostrel::platform::portal {

// The salt is drawn once per process and the atomic counter starts at 1, giving
// "ostrel_request_<salt>_1", then "_2" for the next token of any kind.
std::string newPortalToken(const char* kind) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  return std::string("ostrel_") + kind + "_" + std::to_string(salt) + "_" + std::to_string(++counter);
}

// Broken and any value outside the enum leave the switch and share the broken-connection error.
bool PortalCalls::finished(const PortalConnection::CallResult& result, const char* step) {
  switch (result.end) {
    case WaitEnd::Done:
      if (result.reply) return true;
      error_ = callError(result.error, step, feature_);
      return false;
    case WaitEnd::TimedOut:
      error_ = callTimeoutError(step, callTimeout_);
      return false;
    case WaitEnd::Interrupted:
      error_ = interruptedError(feature_);
      return false;
    case WaitEnd::Broken:
      break;
  }
  error_ = brokenError(step, result.error);
  return false;
}

MessagePtr PortalCalls::interfaceProperties(const char* interface) {
  MessagePtr message = connection_.newCall("org.freedesktop.DBus.Properties", "GetAll");
  if (message) sd_bus_message_append(message.get(), "s", interface);
  PortalConnection::CallResult result = call(std::move(message));
  if (finished(result, "GetAll")) return std::move(result.reply);
  // A portal without the interface answers "no such interface" (InvalidArgs).
  if (error_.kind == PortalFailure::Refused && result.end == WaitEnd::Done)
    error_ = missingFeatureError(feature_);
  return nullptr;
}

std::string PortalCalls::createSession(const char* interface) {
  MessagePtr message = connection_.newCall(interface, "CreateSession");
  // Both tokens are fresh, so neither the request path nor the session path repeats an earlier one
  // on this connection.
  if (message)
    sd_bus_message_append(message.get(), "a{sv}", 2, "handle_token", "s", newPortalToken("request").c_str(),
                          "session_handle_token", "s", newPortalToken("session").c_str());
  PortalResults results;
  if (!request(std::move(message), "CreateSession", callTimeout_, results)) return {};
  // A granted answer without a handle still returns empty, which callers treat as failure.
  if (results.sessionHandle.empty()) error_ = incompleteAnswerError("CreateSession", "a session handle");
  return results.sessionHandle;
}

bool PortalCalls::request(MessagePtr message, const char* step, std::chrono::milliseconds responseBound,
                          PortalResults& results, bool dialog) {
  // The direct call is bounded by callTimeout_; responseBound applies only to the Response that
  // follows.
  const PortalConnection::CallResult call = connection_.call(std::move(message), callTimeout_);
  if (!finished(call, step)) return false;
  const char* handle = nullptr;
  // The reply's first value is the object path of the request whose Response will carry the
  // results.
  if (sd_bus_message_read_basic(call.reply.get(), 'o', &handle) < 0 || !handle) {
    error_ = incompleteAnswerError(step, "a request handle");
    return false;
  }
  const std::string requestHandle = handle;
  // This finds the Response only because watchResponses was installed before the call, as open
  // does.
  PortalConnection::ResponseResult response = connection_.waitForResponse(requestHandle, responseBound);
  if (response.end != WaitEnd::Done) {
    // Take the dialog off the screen: nobody waits for its answer any more.
    connection_.sendClose(requestHandle, "org.freedesktop.portal.Request");
    if (response.end == WaitEnd::Interrupted) {
      error_ = interruptedError(feature_);
    } else if (response.end == WaitEnd::TimedOut) {
      error_ = responseTimeoutError(step, responseBound, dialog, feature_);
    } else {
      error_ = brokenError(step, response.error);
    }
    return false;
  }
  results = std::move(response.results);
  // Code 0 grants the request; any other code is turned into a refusal error by responseError.
  if (results.code == 0) return true;
  error_ = responseError(results.code, step, feature_);
  return false;
}

}  // namespace ostrel::platform::portal
